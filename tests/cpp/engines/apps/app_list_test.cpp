/*
 * Exercises list_installed_apps against sources that live in a temporary folder. A Listing points
 * the registry file, the package status file, the package file lists and the applications folder
 * there; a test fills a RegistrySeed, and list() writes it and reads the rows back. Tests that
 * need Debian packages set the status variable again after the Listing, so the later value is the
 * one in force. Tests that expect a failure call list_installed_apps themselves, because list()
 * reports an error as a failed expectation.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "engines/apps/app_list.h"
#include "engines/apps/registry_seed.h"
#include "support/temp_dir.h"

namespace {

using testsupport::kHklm64;
using testsupport::kHklm32;
using testsupport::kHkcu;
using nlohmann::json;

// Member order matters: config comes first because the initializers of the variables below call
// config.path(), and members are built in the order of declaration. Being destroyed in reverse
// order, the folder also outlives the variables that name it.
struct Listing {
  testsupport::TempDir config;
  testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", config.path().string()};
  // Names a file that is never written, so by default no Debian package adds a row and the
  // packages of the machine running the tests stay out of the results.
  testsupport::ScopedEnv dpkg{"VANTOREL_DPKG_STATUS", (config.path() / "no-status").string()};
  testsupport::ScopedEnv info{"VANTOREL_DPKG_INFO", (config.path() / "info").string()};
  testsupport::ScopedEnv applications{"VANTOREL_APPLICATIONS_DIR", (config.path() / "applications").string()};

  // Writes the seed before reading, so each call lists exactly what the seed holds now. On an
  // error the test is marked as failed but goes on with an empty vector; a caller that indexes the
  // rows has to check their number first.
  std::vector<apps::InstalledApp> list(const testsupport::RegistrySeed& seed) {
    seed.write(config);
    auto rows = apps::list_installed_apps();
    // rows.error() is evaluated only when the expectation fails; calling it on a result that holds
    // a value would be undefined.
    EXPECT_TRUE(rows.has_value()) << rows.error();
    return rows.value_or(std::vector<apps::InstalledApp>{});
  }
};

// Keeps the order of the rows, so comparing with a list of names checks the sorting as well as the
// selection.
std::vector<std::string> names(const std::vector<apps::InstalledApp>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

// SystemComponent or IsUpdate hides an entry when it is the number 1. The number 0 does not, and
// neither does the text "1", which the seed writes as REG_SZ. A missing or empty DisplayName drops
// the entry, but a name of two blanks is kept as it stands and sorts first.
TEST(ListInstalledApps, WhichEntriesAreListed) {
  Listing l;
  testsupport::RegistrySeed seed;
  seed.entry("HKLM", kHklm64, "a", {{"DisplayName", "Sys"}, {"SystemComponent", 1}})
      .entry("HKLM", kHklm64, "b", {{"DisplayName", "Upd"}, {"IsUpdate", 1}})
      .entry("HKLM", kHklm64, "c", {{"DisplayName", "Zero"}, {"SystemComponent", 0}})
      .entry("HKLM", kHklm64, "d", {{"DisplayName", "Texty"}, {"SystemComponent", "1"}})
      .entry("HKLM", kHklm64, "e", {{"DisplayName", ""}})
      .entry("HKLM", kHklm64, "f", {{"Publisher", "nameless"}})
      .entry("HKLM", kHklm64, "g", {{"DisplayName", "  "}});
  EXPECT_EQ(names(l.list(seed)), (std::vector<std::string>{"  ", "Texty", "Zero"}));
}

TEST(ListInstalledApps, SizesIconsAndRowTexts) {
  Listing l;
  // The two files hold 100 + 20 = 120 bytes, the size expected for the entry whose folder has to
  // be measured. The upper-case extension shows that the search for an icon file ignores case.
  l.config.write("inst/readme.txt", std::string(100, 'r'));
  l.config.write("inst/Tool.EXE", std::string(20, 'x'));
  const std::string inst = (l.config.path() / "inst").string();
  testsupport::RegistrySeed seed;
  // Three sources of a size. "Stated" has a REG_DWORD of 2048 KB, which wins over its folder: 2048
  // * 1024 = 2097152 bytes, not 120. "Walked" has its EstimatedSize as REG_QWORD, which is not
  // taken, so the folder is measured. "Bare" has neither size nor folder and gets 0.
  seed.entry("HKLM", kHklm32, "Stated", {{"DisplayName", "Stated"}, {"EstimatedSize", 2048}, {"InstallLocation", inst},
                                         {"DisplayIcon", "\"C:\\app.exe\",0"}, {"InstallDate", "20240131"}})
      .entry("HKLM", kHklm64, "Walked", {{"DisplayName", "Walked"}, {"InstallLocation", inst},
                                         {"EstimatedSize", json{{"type", "REG_QWORD"}, {"data", 7}}}})
      .entry("HKCU", kHkcu, "Bare", {{"DisplayName", "Bare"}, {"UninstallString", "/opt/bare/uninst"}});
  auto rows = l.list(seed);
  // Stops the test here if a row is missing, since the indexes below would run past the end.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].name, "Bare");
  EXPECT_EQ(rows[0].install_size, 0u);
  // The registry key of a row is hive, root and subkey joined by backslashes; the uninstall job
  // takes keys of this form.
  EXPECT_EQ(rows[0].registry_key, std::string("HKCU\\") + kHkcu + "\\Bare");
  EXPECT_EQ(rows[0].uninstall_string, "/opt/bare/uninst");
  EXPECT_EQ(rows[1].name, "Stated");
  EXPECT_EQ(rows[1].install_size, 2097152u);
  EXPECT_EQ(rows[1].estimated_size_kb, 2048u);
  // DisplayIcon is handed on as written, with its quotes and icon index; the list does not reduce
  // it to a path.
  EXPECT_EQ(rows[1].icon_path, "\"C:\\app.exe\",0");
  EXPECT_EQ(rows[1].install_date, "20240131");
  EXPECT_EQ(rows[1].registry_key, std::string("HKLM\\") + kHklm32 + "\\Stated");
  EXPECT_EQ(rows[2].name, "Walked");
  EXPECT_EQ(rows[2].install_size, 120u);
  // Stays 0 although the size in bytes is known: a measured folder does not fill in the stated
  // estimate.
  EXPECT_EQ(rows[2].estimated_size_kb, 0u);
  // Without a DisplayIcon the icon is the program found in the install folder.
  EXPECT_EQ(rows[2].icon_path, inst + "/Tool.EXE");
}

// Names are compared without regard to case. "SAME" has 10 KB, no more than the 10 KB already
// seen, and is dropped. "same" has 11 KB and is listed, yet the earlier "Same" stays beside it.
TEST(ListInstalledApps, SeenNamesKeepTheLargerAndSortKeepsReadingOrder) {
  Listing l;
  testsupport::RegistrySeed seed;
  seed.entry("HKLM", kHklm64, "1", {{"DisplayName", "Same"}, {"EstimatedSize", 10}, {"Publisher", "first"}})
      .entry("HKLM", kHklm32, "2", {{"DisplayName", "SAME"}, {"EstimatedSize", 10}})
      .entry("HKCU", kHkcu, "3", {{"DisplayName", "same"}, {"EstimatedSize", 11}, {"Publisher", "third"}})
      .entry("HKCU", kHkcu, "4", {{"DisplayName", "Zulu"}})
      .entry("HKCU", kHkcu, "5", {{"DisplayName", "bravo"}});
  auto rows = l.list(seed);
  // Sorting ignores case too, or "bravo" would follow the capitals. "Same" and "same" are equal to
  // the sort and keep the order in which they were read; the publishers below prove which row is
  // which.
  EXPECT_EQ(names(rows), (std::vector<std::string>{"bravo", "Same", "same", "Zulu"}));
  EXPECT_EQ(rows[1].publisher, "first");
  EXPECT_EQ(rows[2].publisher, "third");
}

TEST(ListInstalledApps, StorePackages) {
  struct Case { std::string name; bool repository; std::vector<std::string> expected; };
  const Case cases[] = {
      {"no repository key lists every named package", false,
       {"Contoso.Notes", "Fabrikam.Paint", "Listed"}},
      {"with a repository only matching packages", true, {"Contoso.Notes", "Listed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Listing l;
    testsupport::RegistrySeed seed;
    // Each key tests one rule. The arm64 key repeats a name and adds no second row; "listed"
    // matches the Uninstall entry "Listed" apart from case and is dropped; "_1.0" has an empty
    // name; "Fabrikam.Paint" has no underscore, so the whole key is the name.
    seed.entry("HKLM", kHklm64, "x", {{"DisplayName", "Listed"}})
        .key("HKCU", std::string(testsupport::kContract) + "\\Contoso.Notes_1.2.3.0_x64__8wekyb3d8bbwe")
        .key("HKCU", std::string(testsupport::kContract) + "\\Contoso.Notes_1.2.3.0_arm64__8wekyb3d8bbwe")
        .key("HKCU", std::string(testsupport::kContract) + "\\listed_9_x64")
        .key("HKCU", std::string(testsupport::kContract) + "\\_1.0")
        .key("HKCU", std::string(testsupport::kContract) + "\\Fabrikam.Paint");
    // Once the repository key exists, a package must also be found there. Only Contoso.Notes is,
    // so Fabrikam.Paint disappears from the expected list.
    if (c.repository) seed.key("HKCU", std::string(testsupport::kRepository) + "\\Contoso.Notes_1.2.3.0_x64__8wekyb3d8bbwe");
    auto rows = l.list(seed);
    EXPECT_EQ(names(rows), c.expected);
    ASSERT_GE(rows.size(), 1u);
    // Contoso.Notes sorts first in both cases, so row 0 is the Store row.
    EXPECT_TRUE(rows[0].is_store_app);
    EXPECT_EQ(rows[0].version, "1.2.3.0");
    EXPECT_EQ(rows[0].publisher, "Microsoft Store");
  }
}

TEST(ListInstalledApps, DebianPackagesAndACorruptRegistry) {
  Listing l;
  // Only packages marked as installed count, so "gone" is left out. "Listed" repeats a registry
  // name in other case with 1 KB against 4 KB and is dropped. "bigger" has a size that is not a
  // number and is listed with size 0. The indented line continues the description and must not be
  // read as a field.
  auto status = l.config.write("status",
                               "Package: zlib1g\nStatus: install ok installed\nInstalled-Size: 168\nMaintainer: M <m@x>\n"
                               "Version: 1:1.2.13\nDescription: compression\n long text\n\n"
                               "Package: gone\nStatus: deinstall ok config-files\nInstalled-Size: 5\n\n"
                               "Package: Listed\nStatus: install ok installed\nInstalled-Size: 1\n\n"
                               "Package: bigger\nStatus: install ok installed\nInstalled-Size: x\n");
  testsupport::ScopedEnv dpkg("VANTOREL_DPKG_STATUS", status.string());
  testsupport::RegistrySeed seed;
  seed.entry("HKLM", kHklm64, "x", {{"DisplayName", "listed"}, {"EstimatedSize", 4}});
  auto rows = l.list(seed);
  EXPECT_EQ(names(rows), (std::vector<std::string>{"bigger", "listed", "zlib1g"}));
  EXPECT_EQ(rows[0].install_size, 0u);
  // Installed-Size counts in units of 1024 bytes: 168 * 1024 = 172032.
  EXPECT_EQ(rows[2].install_size, 168u * 1024);
  EXPECT_EQ(rows[2].estimated_size_kb, 168u);
  EXPECT_EQ(rows[2].publisher, "M <m@x>");
  EXPECT_EQ(rows[2].version, "1:1.2.13");
  // A Debian row has no registry key, since no Uninstall entry stands behind it.
  EXPECT_EQ(rows[2].registry_key, "");
  // A registry file that cannot be parsed is not an empty registry: the
  // list says which file it could not read.
  auto file = l.config.write("vantorel/registry.json", "[{\"hive\": \"HKLM\", ");
  // Called directly, because list() would write the seed over the broken file and would count the
  // expected error as a failure.
  auto corrupt = apps::list_installed_apps();
  ASSERT_FALSE(corrupt.has_value());
  EXPECT_TRUE(corrupt.error().starts_with(file.string() + ": ")) << corrupt.error();
}

// A Debian package's icon is the Icon of the first of its desktop entries
// (by name) that is an application shown in menus: a theme name or a path,
// as written. The package's file list (multi-arch: "name:arch.list") says
// which entries are its own; entries elsewhere, or in a folder below the
// applications folder, are not read.
TEST(ListInstalledApps, DebianPackagesTakeTheIconOfTheirDesktopEntries) {
  Listing l;
  // The common start of an entry that is shown in menus; each use adds only the icon.
  const std::string shown = "[Desktop Entry]\nType=Application\nName=X\nIcon=";
  l.config.write("applications/editor.desktop", shown + "accessories-text-editor\n");
  // Sorts before editor.desktop and belongs to the same package, so the test fails if NoDisplay is
  // ignored.
  l.config.write("applications/a-settings.desktop", "[Desktop Entry]\nType=Application\nNoDisplay=true\nIcon=hidden-icon\n");
  l.config.write("applications/viewer.desktop", shown + "/usr/share/pixmaps/viewer.png\n");
  // Sorts before viewer.desktop in the same package; it is passed over because its type is Link,
  // not Application.
  l.config.write("applications/link.desktop", "[Desktop Entry]\nType=Link\nURL=x\nIcon=link-icon\n");
  l.config.write("applications/gone.desktop", "[Desktop Entry]\nType=Application\nHidden=true\nIcon=gone\n");
  l.config.write("applications/kde/deep.desktop", shown + "deep-icon\n");
  l.config.write("applications/libfoo.desktop", shown + "lib-icon\n");
  // The lists name the installed paths under /usr/share/applications, while the entries themselves
  // are read from the folder that the Listing set up.
  l.config.write("info/editor.list", "/.\n/usr\n/usr/share/applications\n/usr/share/applications/editor.desktop\n"
                                     "/usr/share/applications/a-settings.desktop\n/usr/share/doc/editor/README\n");
  l.config.write("info/viewer.list", "/usr/share/applications/viewer.desktop\n/usr/share/applications/link.desktop\n");
  l.config.write("info/libfoo:amd64.list", "/usr/share/applications/libfoo.desktop\n");
  // None of the four paths may give an icon: the first entry is marked Hidden, the second lies in
  // a subfolder, the third does not exist, and the fourth is outside the applications folder
  // although an editor.desktop exists there.
  l.config.write("info/hidden.list", "/usr/share/applications/gone.desktop\n/usr/share/applications/kde/deep.desktop\n"
                                     "/usr/share/applications/missing.desktop\n/opt/share/applications/editor.desktop\n");
  l.config.write("info/tool.list", "/usr/bin/tool\n");
  std::string status;
  // "nolist" has no file list at all and "tool" has one without a desktop entry; both are listed
  // with an empty icon. Only libfoo is Multi-Arch: same, which goes with the architecture in the
  // name of its file list.
  for (const char* package : {"editor", "viewer", "libfoo", "hidden", "tool", "nolist"})
    status += std::string("Package: ") + package + "\nStatus: install ok installed\nArchitecture: " +
              (std::string(package) == "libfoo" ? "amd64\nMulti-Arch: same" : "all") + "\n\n";
  testsupport::ScopedEnv dpkg("VANTOREL_DPKG_STATUS", l.config.write("status", status).string());
  auto rows = l.list(testsupport::RegistrySeed{});
  std::vector<std::pair<std::string, std::string>> icons;
  for (const auto& row : rows) icons.emplace_back(row.name, row.icon_path);
  EXPECT_EQ(icons, (std::vector<std::pair<std::string, std::string>>{{"editor", "accessories-text-editor"},
                                                                      {"hidden", ""},
                                                                      {"libfoo", "lib-icon"},
                                                                      {"nolist", ""},
                                                                      {"tool", ""},
                                                                      {"viewer", "/usr/share/pixmaps/viewer.png"}}));
}

// A registry file or package database that is not a regular file (a FIFO
// without a writer, a link to /dev/zero, the device itself) never holds the
// list and is never taken for an empty source: the list fails, naming each
// file it could not read. A database that is not there is no failure.
TEST(ListInstalledApps, SourcesThatAreNotRegularFiles) {
  struct Case {
    std::string registry;  // "fifo", "zero" (a link to /dev/zero) or "file"
    std::string status;    // "fifo", "/dev/zero", "missing" or "file"
    std::vector<std::string> unread;  // "registry", "status": the files named in the error, in order
  } cases[] = {
      {"fifo", "file", {"registry"}},    {"zero", "file", {"registry"}}, {"file", "/dev/zero", {"status"}},
      {"file", "fifo", {"status"}},      {"fifo", "/dev/zero", {"registry", "status"}},
      {"file", "missing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registry + " " + c.status);
    Listing l;
    // For "/dev/zero" the word in the table is already the path; the branches below replace it for
    // the other three kinds.
    std::filesystem::path status = c.status;
    if (c.status == "file")
      status = l.config.write("status", "Package: zlib1g\nStatus: install ok installed\nInstalled-Size: 1\n");
    if (c.status == "fifo") {
      status = l.config.path() / "status";
      ASSERT_EQ(::mkfifo(status.c_str(), 0600), 0);
    }
    if (c.status == "missing") status = l.config.path() / "no-such-status";
    testsupport::ScopedEnv dpkg("VANTOREL_DPKG_STATUS", status.string());
    testsupport::RegistrySeed seed;
    seed.entry("HKLM", kHklm64, "x", {{"DisplayName", "listed"}});
    // Written in every case, even if the file is replaced below: this also creates the vantorel
    // folder that the FIFO or the link needs.
    seed.write(l.config);
    auto file = l.config.path() / "vantorel" / "registry.json";
    // mkfifo and create_symlink both fail if the path already exists, so the regular file has to
    // go first.
    if (c.registry != "file") std::filesystem::remove(file);
    if (c.registry == "fifo") {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
    if (c.registry == "zero") std::filesystem::create_symlink("/dev/zero", file);
    auto listed = apps::list_installed_apps();
    if (c.unread.empty()) {
      ASSERT_TRUE(listed.has_value()) << listed.error();
      EXPECT_EQ(names(*listed), std::vector<std::string>{"listed"});
      continue;
    }
    ASSERT_FALSE(listed.has_value());
    std::string expected;
    // Builds the message in the order of the table, the registry before the status file, joined by
    // "; ". For "fifo" with "/dev/zero" it names registry.json first and then /dev/zero, which
    // shows that the first failure does not end the reading.
    for (const auto& u : c.unread)
      expected += (expected.empty() ? "" : "; ") + (u == "registry" ? file : status).string() + ": not a regular file";
    EXPECT_EQ(listed.error(), expected);
  }
}

}  // namespace
