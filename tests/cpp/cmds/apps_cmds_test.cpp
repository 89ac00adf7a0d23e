// The installed-application commands through the headless driver, with
// recording fakes of the outside programs on PATH: each logs its argument
// vector, one per line, and answers with seeded output and exit code.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cmds/files_driver.h"
#include <glib.h>

#include "support/driver_pipe.h"
#include "support/picture_fixture.h"
#include "engines/apps/registry_seed.h"
#include "platform/base64.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using testsupport::kHklm64;

// Puts a folder of fake programs at the front of PATH. The tests make it before the DriverSession,
// so PATH is already changed when the session starts. With no fake added, the folder is empty and
// the programs count as not installed.
struct FakePath {
  testsupport::TempDir bin;
  // The fakes first; the system's own folders stay for the shell and tools
  // the driver session needs (no program of these names lives there).
  testsupport::ScopedEnv path{"PATH", bin.path().string() + ":" + std::getenv("PATH")};

  // A program that logs its arguments to {name}.log, runs `body` and exits with `code`.
  void fake(const std::string& name, const std::string& body, int code) {
    // The log is appended to, so several runs of one program line up in call order. Arguments go
    // through printf '%s\n', which prints one such as "-n" as it is, and they are logged before
    // `body` runs, so the vector is kept whatever the body does.
    auto file = bin.write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                    log_path(name) + "'\n" + body + "\nexit " + std::to_string(code) + "\n");
    // The owner's execute bit is needed for the script to be found and run through PATH.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  std::string log_path(const std::string& name) const { return (bin.path() / (name + ".log")).string(); }
  // A program that never ran has no log file, and its log reads as the empty text.
  std::string log(const std::string& name) const {
    std::ifstream in(log_path(name));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

void seed(testsupport::DriverSession& d, const testsupport::RegistrySeed& s) {
  std::filesystem::create_directories(d.config_dir() / "vantorel");
  std::ofstream(d.config_dir() / "vantorel/registry.json") << s.text();
}

TEST(AppsDriver, ListFromRegistryAndPackageDatabase) {
  testsupport::TempDir fixtures;
  // Two packages, one of them installed: "old" has only its config files left and must not appear
  // in the list. Installed-Size counts units of 1024 bytes, so 2 becomes an install_size of 2048.
  auto status = fixtures.write("status",
                               "Package: zsh\nStatus: install ok installed\nMaintainer: Deb <d@x>\nInstalled-Size: 2\n"
                               "Version: 5.9\n\nPackage: old\nStatus: deinstall ok config-files\n");
  testsupport::ScopedEnv dpkg("VANTOREL_DPKG_STATUS", status.string());
  testsupport::DriverSession d;
  // The second key carries its facts in its name: Beta.App_1.0_x64__id is listed as name Beta.App
  // with version 1.0.
  seed(d, testsupport::RegistrySeed()
              .entry("HKLM", kHklm64, "{A}", {{"DisplayName", "Alpha"}, {"EstimatedSize", 3}, {"Publisher", "P"}})
              .key("HKCU", std::string(testsupport::kContract) + "\\Beta.App_1.0_x64__id"));
  auto a = d.call("list_installed_apps");
  // The whole reply is pinned, including the empty fields. EstimatedSize 3 gives 3 x 1024 = 3072
  // bytes. The store row has is_store_app and no registry_key, while the zsh row has an empty
  // registry_key.
  EXPECT_EQ(a.raw,
            R"({"success":true,"data":[{"estimated_size_kb":3,"icon_path":"","install_date":"","install_location":"",)"
            R"("install_size":3072,"name":"Alpha","publisher":"P","quiet_uninstall":"",)"
            R"("registry_key":"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A}","uninstall_string":"",)"
            R"("version":""},{"estimated_size_kb":0,"icon_path":"","install_date":"","install_location":"",)"
            R"("install_size":0,"is_store_app":true,"name":"Beta.App","publisher":"Microsoft Store","quiet_uninstall":"",)"
            R"("uninstall_string":"","version":"1.0"},{"estimated_size_kb":2,"icon_path":"","install_date":"",)"
            R"("install_location":"","install_size":2048,"name":"zsh","publisher":"Deb <d@x>","quiet_uninstall":"",)"
            R"("registry_key":"","uninstall_string":"","version":"5.9"}]})");
}

// The rows are written as text, not through the JSON writer: they must read
// back to the same texts and be exactly what the writer makes of them.
TEST(AppsDriver, RowTextsAreEscapedLikeEveryReply) {
  testsupport::TempDir fixtures;
  // The maintainer text holds quotes, a backslash, the control byte 01, a valid two-byte letter
  // and FF, a byte that never occurs in UTF-8.
  auto status = fixtures.write("status", "Package: q\nStatus: install ok installed\n"
                                         "Maintainer: A \"B\" \\ C\x01 \xC3\xA9\xFF\nVersion: 1\n");
  testsupport::ScopedEnv dpkg("VANTOREL_DPKG_STATUS", status.string());
  testsupport::DriverSession d;
  // The quote inside the key name checks that registry_key is escaped as well as the display name.
  seed(d, testsupport::RegistrySeed().entry("HKLM", kHklm64, "{\"}", {{"DisplayName", "N\u00e9 \"x\"\t/"}}));
  auto a = d.call("list_installed_apps");
  auto parsed = json::parse(a.raw);
  // Parsing the reply and dumping its data again must give the same characters, which fixes key
  // order, spacing and the form of each escape.
  EXPECT_EQ(a.raw, R"({"success":true,"data":)" + parsed["data"].dump() + "}");
  ASSERT_EQ(parsed["data"].size(), 2u);
  EXPECT_EQ(parsed["data"][0]["name"], "N\u00e9 \"x\"\t/");
  EXPECT_EQ(parsed["data"][0]["registry_key"], std::string("HKLM\\") + kHklm64 + "\\{\"}");
  // The invalid byte FF comes back as EF BF BD, the UTF-8 form of the replacement character
  // U+FFFD; the valid letter before it and the control byte survive.
  EXPECT_EQ(parsed["data"][1]["publisher"], "A \"B\" \\ C\x01 \xC3\xA9\xEF\xBF\xBD");
}

// A package database that cannot be read is reported, not answered as an
// empty list.
TEST(AppsDriver, AnUnreadableSourceIsReportedNotAnEmptyList) {
  // This device can be opened but never reaches an end, so the command has to refuse it by its
  // file type instead of reading until the end.
  testsupport::ScopedEnv dpkg("VANTOREL_DPKG_STATUS", "/dev/zero");
  testsupport::DriverSession d;
  auto a = d.call("list_installed_apps");
  EXPECT_EQ(a.raw, R"({"success":false,"error":"Failed to list apps: /dev/zero: not a regular file"})");
}

TEST(AppsDriver, WithoutThePrograms) {
  FakePath none;
  testsupport::DriverSession d;
  seed(d, testsupport::RegistrySeed().entry("HKLM", kHklm64, "A", {{"DisplayName", "A"}, {"UninstallString", "/x/un /S"}}));
  const std::string missing = "No such file or directory (os error 2)";
  // A missing program is an answer, not a failure: the envelope says success true, and the data
  // carries the error with supported false.
  EXPECT_EQ(d.call("check_app_updates").raw,
            R"({"success":true,"data":{"error":"winget is not available: )" + missing + R"(","supported":false,"updates":[]}})");
  EXPECT_EQ(d.call("run_app_update", {{"id", "A.B"}, {"source", ""}}).raw,
            R"({"success":true,"data":{"error":"winget is not available: )" + missing + R"(","success":false}})");
  // An id with a leading dash would be taken for an option. It is refused before the program is
  // looked for, since the error is not the one about the missing program.
  EXPECT_EQ(d.call("run_app_update", {{"id", "--force"}, {"source", ""}}).raw,
            R"({"success":true,"data":{"error":"Refusing invalid package id","success":false}})");
  // The request brings no command and no registry key, so the seeded application A does not help
  // it.
  json args = {{"name", "Z"}, {"uninstallString", ""}, {"quietUninstall", ""}, {"isStoreApp", false},
               {"registryKey", ""}, {"runAsAdmin", false}};
  EXPECT_EQ(d.call("uninstall_app", args).raw,
            R"({"success":false,"error":"No uninstall command is available for this app."})");
  // The call above left installLocation out and passed the argument check, so the key is optional;
  // a value of the wrong type is still rejected.
  args["installLocation"] = 5;
  EXPECT_EQ(*d.call("uninstall_app", args).reject,
            "invalid args `installLocation` for command `uninstall_app`: invalid type: integer `5`, expected a string");
}

TEST(AppsDriver, FakesRecordTheirVectors) {
  FakePath p;
  testsupport::TempDir work;
  const std::string marker = (work.path() / "marker").string();
  testsupport::DriverSession d;
  const std::string registry = (d.config_dir() / "vantorel/registry.json").string();
  // This fake prints the same table whatever it is asked, so the update call below gets it back as
  // its output.
  p.fake("winget", "printf 'Name  Id     Version  Available  Source\\n------------------------------\\nApp   A.B    1        2          winget\\n'", 0);
  // Stands for an uninstaller that works: running it empties the registry file, so the seeded
  // entry is gone afterwards.
  p.fake("cmd.exe", "printf '[]' > '" + registry + "'", 0);
  // Leaves a file behind if it is ever run, which is how the test notices a command taken from the
  // request.
  p.fake("marker-program", ": > '" + marker + "'", 0);
  // The registered command differs on purpose from the one the request will bring.
  seed(d, testsupport::RegistrySeed().entry("HKLM", kHklm64, "A", {{"DisplayName", "A"}, {"UninstallString", "/opt/a/un --quiet"}}));

  EXPECT_EQ(d.call("check_app_updates").raw,
            R"({"success":true,"data":{"supported":true,"updates":[{"available":"2","id":"A.B","name":"App","source":"winget","version":"1"}]}})");
  // The source arrives as "winget" without its surrounding spaces, and the output loses its final
  // line break.
  EXPECT_EQ(d.call("run_app_update", {{"id", "A.B"}, {"source", " winget "}}).raw,
            R"({"success":true,"data":{"output":"Name  Id     Version  Available  Source\n------------------------------\nApp   A.B    1        2          winget","success":true}})");
  // Two runs in one log: the first five lines are the update check, the rest is the upgrade. The
  // id and the source each stand on a line of their own, so each was passed as a separate
  // argument.
  EXPECT_EQ(p.log("winget"),
            "list\n--upgrade-available\n--include-unknown\n--accept-source-agreements\n--disable-interactivity\n"
            "upgrade\n--id\nA.B\n--exact\n--silent\n--include-unknown\n--accept-package-agreements\n"
            "--accept-source-agreements\n--disable-interactivity\n--source\nwinget\n");

  // Both command texts in the request name the marker program, while registryKey points at the
  // seeded entry. A null installLocation is accepted like a missing one.
  json args = {{"name", "A"}, {"uninstallString", "marker-program"}, {"quietUninstall", "marker-program"},
               {"isStoreApp", false}, {"registryKey", std::string("HKLM\\") + kHklm64 + "\\A"}, {"runAsAdmin", false},
               {"installLocation", nullptr}};
  EXPECT_EQ(d.call("uninstall_app", args).raw, R"({"success":true,"data":{"success":true}})");
  // The registry's command was run, handed over whole as the single argument after /C.
  EXPECT_EQ(p.log("cmd.exe"), "/C\n/opt/a/un --quiet\n");
  // No marker file means neither command text from the request was run.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(AppsDriver, ElevationAnswersAndIcons) {
  testsupport::DriverSession d;
  // The unknown argument x is ignored.
  EXPECT_EQ(d.call("is_sandboxed", {{"x", 1}}).raw, R"({"success":true,"data":{"sandboxed":false}})");
  EXPECT_EQ(d.call("restart_as_admin", {{"deviceId", "0"}}).raw,
            R"({"success":false,"error":"Admin elevation is not available in the Store build"})");
  // A missing argument is a rejection, while the refusal above is a resolved envelope with success
  // false.
  EXPECT_EQ(*d.call("restart_as_admin").reject,
            "invalid args `deviceId` for command `restart_as_admin`: command restart_as_admin missing required key deviceId");
  EXPECT_EQ(d.call("check_admin_needed", {{"path", "/nowhere"}}).raw, R"({"success":true,"data":false})");
  // Blanks around an empty pair of quotes leave no path, which gives an empty icon and not an
  // error.
  EXPECT_EQ(d.call("get_app_icon", {{"path", "  \"\" "}}).raw, R"({"success":true,"data":""})");
  EXPECT_TRUE(d.call("get_app_icon", {{"path", 3}}).reject);
}

// What get_app_icon answered: the colour of the 16 x 16 PNG data URL's
// first pixel as "r,g,b", "none" for the empty text, or the reply itself.
std::string drawn_icon(const testsupport::DriverAnswer& answer) {
  constexpr std::string_view kPrefix = "data:image/png;base64,";
  // A failed call returns its raw reply, so a mismatch in a test shows what the driver really said
  // and a failure is never mistaken for "none".
  if (answer.reply.value("success", false) != true || !answer.reply["data"].is_string()) return answer.raw;
  const std::string url = answer.reply["data"];
  if (url.empty()) return "none";
  if (!url.starts_with(kPrefix)) return answer.raw;
  gsize size = 0;
  guchar* bytes = g_base64_decode(url.substr(kPrefix.size()).c_str(), &size);
  // Built with the decoded length, because PNG data contains zero bytes that would cut a plain C
  // string short. The copy is made before the GLib buffer is freed.
  const std::string png(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  const auto pixels = testsupport::read_own_png(png);
  // Checked before the pixels are indexed, and it also pins that an icon of another size has been
  // scaled to 16 x 16.
  if (pixels.width != 16 || pixels.height != 16) return "not a 16 x 16 PNG";
  const auto& p = pixels.rgba;
  // One pixel is enough, because the source pictures are filled with a single colour.
  return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// An application's icon reference, as the list gives it (an icon theme name
// or a path), is drawn through the picture decoder as a PNG; what is not an
// icon (a name that would leave the theme's folders, a relative path, a
// folder, a program, a file that is no picture) gives none.
TEST(AppsDriver, AppIconsFromThemeNamesAndPaths) {
  filetests::Sandbox box;
  box.root.write("data/icons/hicolor/index.theme",
                 "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps\n\n"
                 "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
  // Present only at 48 x 48, so a 16 x 16 answer requires scaling it down.
  box.root.write("data/icons/hicolor/48x48/apps/org.example.Editor.png", testsupport::png_filled(48, 48, {10, 200, 30}));
  box.root.write("data/icons/hicolor/16x16/apps/viewer.png", testsupport::png_filled(16, 16, {200, 10, 30}));
  const auto pixmap = box.root.write("pixmaps/tool.png", testsupport::png_filled(32, 32, {30, 10, 200}));
  // A real picture inside the theme's folder but in none of the directories its index lists; its
  // colour 1,2,3 would show up if a reference reached it.
  box.root.write("data/icons/hicolor/secret.png", testsupport::png_filled(16, 16, {1, 2, 3}));
  const auto text = box.root.write("pixmaps/notes.txt", "not a picture");
  testsupport::DriverSession d(box.env());
  // Some refused references point at things that exist: 16x16/apps/viewer matches a real icon file
  // but contains slashes, pixmaps/tool.png is a relative path, and /bin/sh is no picture. A theme
  // name may carry its .png ending, as viewer.png shows.
  const std::pair<std::string, std::string> cases[] = {
      {"org.example.Editor", "10,200,30"},
      {"viewer", "200,10,30"},
      {"viewer.png", "200,10,30"},
      {pixmap.string(), "30,10,200"},
      {"no-such-icon", "none"},
      {"../secret", "none"},
      {"16x16/apps/viewer", "none"},
      {"pixmaps/tool.png", "none"},
      {text.string(), "none"},
      {box.root.path().string(), "none"},
      {"/bin/sh", "none"},
      {"", "none"},
  };
  for (const auto& [reference, icon] : cases) {
    SCOPED_TRACE(reference);
    // "none" stands for a successful reply with an empty text, so the refused references must not
    // come back as errors.
    EXPECT_EQ(drawn_icon(d.call("get_app_icon", {{"path", reference}})), icon);
  }
}

// An application's SVG icon that holds its picture as a data address (as
// many desktop icons do) is drawn; one whose picture is another file draws
// nothing of it, and with nothing else in it, no icon.
TEST(AppsDriver, AppIconsDrawTheirEmbeddedPictures) {
  filetests::Sandbox box;
  // A scalable directory valid from 8 to 512, so it also serves an icon of size 16.
  box.root.write("data/icons/hicolor/index.theme",
                 "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n[scalable/apps]\nSize=48\nType=Scalable\nMinSize=8\nMaxSize=512\n");
  // The file exists and is a valid picture, so an empty result for the SVGs that point to it can't
  // be blamed on a missing file. Were it drawn, the answer would be 40,50,60.
  const auto picture = box.root.write("pixmaps/picture.png", testsupport::png_filled(16, 16, {40, 50, 60}));
  // Declares the xlink prefix because two of the icons use xlink:href; the third uses the plain
  // href, so both spellings of the reference are covered.
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="48" height="48">)";
  box.root.write("data/icons/hicolor/scalable/apps/embedded.svg",
                 head + R"(<image width="48" height="48" xlink:href="data:image/png;base64,)" +
                     platform::base64_encode(testsupport::png_filled(16, 16, {200, 100, 50})) + R"("/></svg>)");
  box.root.write("data/icons/hicolor/scalable/apps/outside.svg",
                 head + R"(<image width="48" height="48" xlink:href=")" + picture.string() + R"("/></svg>)");
  box.root.write("data/icons/hicolor/scalable/apps/outside-address.svg",
                 head + R"(<image width="48" height="48" href="file://)" + picture.string() + R"("/></svg>)");
  testsupport::DriverSession d(box.env());
  // The embedded icon is the control: it proves that the theme lookup and the SVG drawing work, so
  // the two "none" rows come from the outside reference alone.
  const std::pair<std::string, std::string> cases[] = {
      {"embedded", "200,100,50"},
      {"outside", "none"},
      {"outside-address", "none"},
  };
  for (const auto& [reference, icon] : cases) {
    SCOPED_TRACE(reference);
    EXPECT_EQ(drawn_icon(d.call("get_app_icon", {{"path", reference}})), icon);
  }
}

}  // namespace
