#include "engines/apps/app_list.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/dir_reader.h"
#include "platform/dir_size.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace apps {
namespace {

bool ends_with_exe(std::string_view name) {
  std::size_t dot = name.rfind('.');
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
  if (it != seen.end() && rows[it->second].install_size >= row.install_size) return;
  rows.push_back(std::move(row));
  seen[key] = rows.size() - 1;
}

std::optional<InstalledApp> registry_row(const platform::RegKey& key, const UninstallKey& where,
                                         const std::string& subkey) {
  InstalledApp row;
  row.name = platform::reg_read_text(key, "DisplayName");
  if (row.name.empty()) return std::nullopt;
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
  if (row.estimated_size_kb != 0) row.install_size = std::uint64_t{row.estimated_size_kb} * 1024;
  else if (!row.install_location.empty()) row.install_size = platform::dir_size_recursive(row.install_location);
  if (!icon.empty()) row.icon_path = icon;
  else if (!row.install_location.empty()) row.icon_path = platform::utf8_sanitize(first_exe_in(row.install_location));
  row.registry_key = std::string(where.label) + "\\" + std::string(where.path) + "\\" + subkey;
  return row;
}

std::uint32_t parse_u32(std::string_view s) {
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

bool status_installed(std::string_view status) {
  // "want flag state": the third word must be "installed".
  std::size_t word = 0, i = 0;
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
  std::string_view package, status, version, maintainer, installed_size;
};

void flush_package(Stanza& stanza, std::vector<InstalledApp>& rows, SeenNames& seen) {
  if (!stanza.package.empty() && status_installed(stanza.status)) {
    InstalledApp row;
    row.name = platform::utf8_sanitize(stanza.package);
    row.version = platform::utf8_sanitize(stanza.version);
    row.publisher = platform::utf8_sanitize(stanza.maintainer);
    row.estimated_size_kb = parse_u32(stanza.installed_size);
    row.install_size = std::uint64_t{row.estimated_size_kb} * 1024;
    keep_sized(std::move(row), rows, seen);
  }
  stanza = {};
}

}  // namespace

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
                                              SeenNames& seen) {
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
      flush_package(stanza, rows, seen);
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
  }
  flush_package(stanza, rows, seen);
  return std::nullopt;
}

void sort_apps(std::vector<InstalledApp>& rows) {
  if (rows.size() < 2) return;
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(rows.size());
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
  if (auto failed = read_dpkg_packages(status ? *status : std::string(kDpkgStatusPath), rows, seen))
    unread.push_back(std::move(*failed));
  if (!unread.empty()) {
    std::string what;
    for (const auto& u : unread) what += (what.empty() ? "" : "; ") + u;
    return std::unexpected(what);
  }
  sort_apps(rows);
  return rows;
}

}  // namespace apps
