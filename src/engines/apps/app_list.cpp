/*
 * Builds one name-sorted list of installed applications from the registry's uninstall keys, its
 * store packages and dpkg's status file, read in that order by list_installed_apps. The sources
 * share rows and seen, which maps a lower-cased name to the index of a row. Uninstall entries and
 * dpkg packages go through keep_sized, where size decides between equal names, while a store
 * package is added only if its name is new. Because seen holds indexes, rows may only grow until
 * sort_apps reorders them at the end. A registry that fails to load does not stop the dpkg read,
 * but it still makes the result an error.
 */
#include "engines/apps/app_list.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/dir_reader.h"
#include "platform/dir_size.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/key_file.h"
#include "platform/utf8.h"

namespace apps {
namespace {

bool ends_with_exe(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // A dot in first place starts a hidden name rather than an extension, so ".exe" is refused while
  // "Setup.EXE" passes.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string_view ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 'e' && lower(ext[1]) == 'x' && lower(ext[2]) == 'e';
}

// The first entry of the folder, in listing order, whose extension is "exe".
std::string first_exe_in(const std::string& folder) {
  auto listing = platform::list_directory(folder, false);
  for (const auto& e : listing.entries) {
    std::string_view name = listing.name_of(e);
    if (ends_with_exe(name)) return (std::filesystem::path(folder) / std::string(name)).string();
  }
  return "";
}

// Keeps `row` unless a row of the same name at least as large was kept before.
void keep_sized(InstalledApp row, std::vector<InstalledApp>& rows, SeenNames& seen) {
  std::string key = platform::utf8_lower(row.name);
  auto it = seen.find(key);
  // On equal sizes the row kept first wins. If a name came with size 0 and comes again with 4096,
  // the second row is appended and seen moves to its index; the earlier row is not erased, which
  // keeps the other indexes in seen valid.
  if (it != seen.end() && rows[it->second].install_size >= row.install_size) return;
  rows.push_back(std::move(row));
  seen[key] = rows.size() - 1;
}

std::optional<InstalledApp> registry_row(const platform::RegKey& key, const UninstallKey& where,
                                         const std::string& subkey) {
  InstalledApp row;
  row.name = platform::reg_read_text(key, "DisplayName");
  if (row.name.empty()) return std::nullopt;
  // Only an explicit 1 hides an entry: a value that is absent does not compare equal to 1.
  if (platform::reg_read_u32(key, "SystemComponent") == 1u) return std::nullopt;
  if (platform::reg_read_u32(key, "IsUpdate") == 1u) return std::nullopt;
  row.install_location = platform::reg_read_text(key, "InstallLocation");
  std::string icon = platform::reg_read_text(key, "DisplayIcon");
  row.uninstall_string = platform::reg_read_text(key, "UninstallString");
  row.quiet_uninstall = platform::reg_read_text(key, "QuietUninstallString");
  row.version = platform::reg_read_text(key, "DisplayVersion");
  row.publisher = platform::reg_read_text(key, "Publisher");
  row.estimated_size_kb = platform::reg_read_u32(key, "EstimatedSize").value_or(0);
  row.install_date = platform::reg_read_text(key, "InstallDate");
  // The estimate is in KiB and is widened before multiplying, since 5000000 KiB is 5120000000
  // bytes and would overflow 32 bits. Only a missing or zero estimate leads to measuring the
  // install folder.
  if (row.estimated_size_kb != 0) row.install_size = std::uint64_t{row.estimated_size_kb} * 1024;
  else if (!row.install_location.empty()) row.install_size = platform::dir_size_recursive(row.install_location);
  if (!icon.empty()) row.icon_path = icon;
  else if (!row.install_location.empty()) row.icon_path = platform::utf8_sanitize(first_exe_in(row.install_location));
  row.registry_key = std::string(where.label) + "\\" + std::string(where.path) + "\\" + subkey;
  return row;
}

// The whole text must be one decimal number that fits: "1234" gives 1234, while "", "12 kB" and
// 4294967296 give 0, which callers treat as size unknown or none.
std::uint32_t parse_u32(std::string_view s) {
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

bool status_installed(std::string_view status) {
  // "want flag state": the third word must be "installed".
  std::size_t word = 0, i = 0;
  // Runs of spaces make no words, because only a non-empty piece raises the count. "install ok
  // installed" passes, "deinstall ok config-files" fails on its third word, and a text of fewer
  // than three words falls out of the loop as false.
  while (i < status.size()) {
    while (i < status.size() && status[i] == ' ') ++i;
    std::size_t start = i;
    while (i < status.size() && status[i] != ' ') ++i;
    if (i > start && ++word == 3) return status.substr(start, i - start) == "installed";
  }
  return false;
}

// The fields of one status stanza the list reads, as views into the file's text.
struct Stanza {
  // The views are valid only while the text read by read_dpkg_packages lives, so whatever goes
  // into a row is copied out of them first.
  std::string_view package, status, version, maintainer, installed_size, architecture;
};

// Ends a stanza: adds a row if it names an installed package, and clears the fields in either
// case. Without the clearing, a field absent from the next stanza would keep this one's value.
// Repeated blank lines are harmless, since an empty package name adds nothing.
void flush_package(Stanza& stanza, std::vector<InstalledApp>& rows, SeenNames& seen, const DesktopPlaces& places) {
  if (!stanza.package.empty() && status_installed(stanza.status)) {
    InstalledApp row;
    row.name = platform::utf8_sanitize(stanza.package);
    row.version = platform::utf8_sanitize(stanza.version);
    row.publisher = platform::utf8_sanitize(stanza.maintainer);
    row.estimated_size_kb = parse_u32(stanza.installed_size);
    row.install_size = std::uint64_t{row.estimated_size_kb} * 1024;
    row.icon_path = platform::utf8_sanitize(package_icon(places, stanza.package, stanza.architecture));
    keep_sized(std::move(row), rows, seen);
  }
  stanza = {};
}

// A desktop entry is a few kilobytes; a larger file is none.
constexpr std::size_t kMaxDesktopEntryBytes = std::size_t{1} << 20;
constexpr std::string_view kDesktopSuffix = ".desktop";

// The file list of `package`: "<package>.list", else the multi-arch name.
std::optional<std::string> package_file_list(const DesktopPlaces& places, std::string_view package,
                                             std::string_view architecture) {
  const std::string base = places.info_dir + "/" + std::string(package);
  if (auto text = platform::read_file(base + ".list")) return std::move(*text);
  if (architecture.empty()) return std::nullopt;
  // For a package "libfoo" of architecture "amd64" this reads "libfoo:amd64.list", the form dpkg
  // uses for packages that can be installed for several architectures at once.
  if (auto text = platform::read_file(base + ":" + std::string(architecture) + ".list")) return std::move(*text);
  return std::nullopt;
}

// The names of the desktop entries right in kApplicationsDir that a file
// list names, sorted.
std::vector<std::string> listed_entries(std::string_view list) {
  const std::string folder = std::string(kApplicationsDir) + "/";
  std::vector<std::string> names;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (!line.starts_with(folder)) continue;
    line.remove_prefix(folder.size());
    // A bare ".desktop" has no name before the suffix and is dropped, as is an entry in a
    // subfolder, such as "sub/foo.desktop".
    if (line.size() > kDesktopSuffix.size() && line.ends_with(kDesktopSuffix) && line.find('/') == std::string_view::npos)
      names.emplace_back(line);
  }
  // The order decides which icon package_icon takes, so sorting makes that choice independent of
  // the order in the file list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::string package_icon(const DesktopPlaces& places, std::string_view package, std::string_view architecture) {
  // Both names become parts of a file name under info_dir, and a slash would make the path point
  // into another folder.
  if (package.empty() || package.find('/') != std::string_view::npos || architecture.find('/') != std::string_view::npos)
    return "";
  auto list = package_file_list(places, package, architecture);
  if (!list) return "";
  for (const auto& name : listed_entries(*list)) {
    // The file list names entries under kApplicationsDir, but they are read from
    // places.applications_dir, which may be set elsewhere; that is why only the bare names are
    // passed on. An unreadable entry, or one that yields no icon, gives way to the next name.
    auto entry = platform::read_file(places.applications_dir + "/" + name, kMaxDesktopEntryBytes);
    if (!entry) continue;
    if (auto icon = platform::application_entry_icon(*entry)) return std::move(*icon);
  }
  return "";
}

void read_uninstall_entries(const platform::Registry& reg, const UninstallKey& where, std::vector<InstalledApp>& rows,
                            SeenNames& seen) {
  auto key = reg.open(where.hive, where.path);
  if (!key) return;
  for (const auto& name : key->subkeys) {
    auto sub = reg.open(where.hive, std::string(where.path) + "\\" + name);
    if (!sub) continue;
    if (auto row = registry_row(*sub, where, name)) keep_sized(std::move(*row), rows, seen);
  }
}

void read_store_packages(const platform::Registry& reg, std::vector<InstalledApp>& rows, SeenNames& seen) {
  std::vector<std::string> repository;
  if (auto repo = reg.open(platform::RegHive::current_user, kPackageRepositoryKey)) repository = repo->subkeys;
  auto packages = reg.open(platform::RegHive::current_user, kPackageContractKey);
  if (!packages) return;
  for (const auto& full : packages->subkeys) {
    std::size_t first = full.find('_');
    std::string name = full.substr(0, first);
    if (name.empty()) continue;
    std::string version;
    if (first != std::string::npos) {
      std::size_t second = full.find('_', first + 1);
      version = full.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    }
    std::string key = platform::utf8_lower(name);
    if (seen.contains(key)) continue;
    // A package must also have a repository key that starts with its name and an underscore; the
    // underscore keeps "App" from matching "AppPlus_1.0". If the repository could not be opened or
    // has no subkeys, the test is skipped, as it would otherwise drop every package.
    if (!repository.empty() &&
        std::none_of(repository.begin(), repository.end(),
                     [&](const std::string& r) { return r.starts_with(name + "_"); }))
      continue;
    InstalledApp row;
    row.name = name;
    row.version = version;
    row.publisher = "Microsoft Store";
    row.is_store_app = true;
    rows.push_back(std::move(row));
    seen[key] = rows.size() - 1;
  }
}

std::optional<std::string> read_dpkg_packages(const std::string& status_path, std::vector<InstalledApp>& rows,
                                              SeenNames& seen, const DesktopPlaces& places) {
  auto text = platform::read_file(status_path);
  if (!text) {
    // No package database at all is a system without dpkg, not a failure.
    if (text.error().ends_with(platform::os_error_text(ENOENT))) return std::nullopt;
    return status_path + ": " + text.error();
  }
  Stanza stanza;
  std::string_view rest(*text);
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) {
      flush_package(stanza, rows, seen, places);
      continue;
    }
    if (line.front() == ' ' || line.front() == '\t') continue;  // continuation of a long field
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.remove_suffix(1);
    if (key == "Package") stanza.package = value;
    else if (key == "Status") stanza.status = value;
    else if (key == "Version") stanza.version = value;
    else if (key == "Maintainer") stanza.maintainer = value;
    else if (key == "Installed-Size") stanza.installed_size = value;
    else if (key == "Architecture") stanza.architecture = value;
  }
  // The last stanza need not be followed by a blank line. If it was, the stanza is already empty
  // and this call adds nothing.
  flush_package(stanza, rows, seen, places);
  return std::nullopt;
}

void sort_apps(std::vector<InstalledApp>& rows) {
  if (rows.size() < 2) return;
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(rows.size());
  // Each name is lower-cased once here instead of in every comparison, and its index leads back to
  // the row. The stable sort leaves rows whose names differ only in case in the order they were
  // read.
  for (std::size_t i = 0; i < rows.size(); ++i) keys.emplace_back(platform::utf8_lower(rows[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<InstalledApp> sorted;
  sorted.reserve(rows.size());
  for (auto& k : keys) sorted.push_back(std::move(rows[k.second]));
  rows = std::move(sorted);
}

std::expected<std::vector<InstalledApp>, std::string> list_installed_apps() {
  std::vector<InstalledApp> rows;
  SeenNames seen;
  std::vector<std::string> unread;
  if (auto reg = platform::Registry::load()) {
    for (const auto& key : kUninstallKeys) read_uninstall_entries(*reg, key, rows, seen);
    read_store_packages(*reg, rows, seen);
  } else {
    unread.push_back(reg.error());
  }
  auto status = platform::get_env(kDpkgStatusEnv);
  DesktopPlaces places;
  if (auto info = platform::get_env(kDpkgInfoEnv)) places.info_dir = *info;
  if (auto applications = platform::get_env(kApplicationsEnv)) places.applications_dir = *applications;
  if (auto failed = read_dpkg_packages(status ? *status : std::string(kDpkgStatusPath), rows, seen, places))
    unread.push_back(std::move(*failed));
  // One failed source discards the rows of the others, so the caller gets either a complete list
  // or the reasons, joined by "; ", and never a partial list that looks whole.
  if (!unread.empty()) {
    std::string what;
    for (const auto& u : unread) what += (what.empty() ? "" : "; ") + u;
    return std::unexpected(what);
  }
  sort_apps(rows);
  return rows;
}

}  // namespace apps
