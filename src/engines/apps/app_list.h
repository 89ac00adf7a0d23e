// The installed applications: the Uninstall entries of the registry stand-in,
// its Store package keys, then the Debian package database (read only). One
// call reads everything afresh; blocking-pool jobs only.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry.h"

namespace apps {

struct UninstallKey {
  platform::RegHive hive;
  std::string_view label;
  std::string_view path;
};

// Read in this order; "registry_key" texts name them as label\path\subkey.
inline constexpr std::array<UninstallKey, 3> kUninstallKeys = {{
    {platform::RegHive::local_machine, "HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {platform::RegHive::local_machine, "HKLM", "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
    {platform::RegHive::current_user, "HKCU", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
}};

inline constexpr std::string_view kPackageRepositoryKey =
    "SOFTWARE\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";
inline constexpr std::string_view kPackageContractKey =
    "SOFTWARE\\Classes\\Extensions\\ContractId\\Windows.Protocol\\PackageId";

// Where the Debian package database is read; VANTOREL_DPKG_STATUS overrides it.
inline constexpr std::string_view kDpkgStatusPath = "/var/lib/dpkg/status";
inline constexpr std::string_view kDpkgStatusEnv = "VANTOREL_DPKG_STATUS";

// Where dpkg keeps each package's list of files ("<package>.list", or
// "<package>:<architecture>.list"), and the folder of desktop entries those
// lists name; VANTOREL_DPKG_INFO and VANTOREL_APPLICATIONS_DIR override
// where they are read (the lists still name kApplicationsDir).
inline constexpr std::string_view kDpkgInfoDir = "/var/lib/dpkg/info";
inline constexpr std::string_view kDpkgInfoEnv = "VANTOREL_DPKG_INFO";
inline constexpr std::string_view kApplicationsDir = "/usr/share/applications";
inline constexpr std::string_view kApplicationsEnv = "VANTOREL_APPLICATIONS_DIR";

struct DesktopPlaces {
  std::string info_dir{kDpkgInfoDir};
  std::string applications_dir{kApplicationsDir};
};

// One row of the list. Registry and package rows carry `registry_key`
// (empty for a Debian package); Store rows carry `is_store_app` instead.
struct InstalledApp {
  std::string name;
  std::string version;
  std::string publisher;
  std::string install_location;
  std::string uninstall_string;
  std::string quiet_uninstall;
  std::string icon_path;
  std::string install_date;
  std::uint32_t estimated_size_kb = 0;
  std::uint64_t install_size = 0;
  bool is_store_app = false;
  std::string registry_key;
};

// The lower-cased names met so far, each with the index of the last row kept under it.
using SeenNames = std::unordered_map<std::string, std::size_t>;

// Appends the rows of one Uninstall key; never fails.
void read_uninstall_entries(const platform::Registry& reg, const UninstallKey& key, std::vector<InstalledApp>& rows,
                            SeenNames& seen);

// Appends the Store package rows; never fails.
void read_store_packages(const platform::Registry& reg, std::vector<InstalledApp>& rows, SeenNames& seen);

// A package's icon reference: the Icon (a theme name or a path, as written)
// of the first, by file name, of the desktop entries its file list names in
// kApplicationsDir that is an application shown in menus; "" when none.
std::string package_icon(const DesktopPlaces& places, std::string_view package, std::string_view architecture);

// Appends one row per installed package of a dpkg status file, each with
// its icon reference (package_icon). A missing
// file adds nothing; one that cannot be read (not a regular file - a FIFO, a
// device -, too large, no permission) adds nothing and gives "<path>: <why>".
std::optional<std::string> read_dpkg_packages(const std::string& status_path, std::vector<InstalledApp>& rows,
                                              SeenNames& seen, const DesktopPlaces& places = {});

// Stable sort by lower-cased name, byte order.
void sort_apps(std::vector<InstalledApp>& rows);

// The whole list; a missing registry file or package database gives no rows
// of its own. When one that is there cannot be read, what could not be read
// ("<file>: <why>", several joined by "; "), never a list that only looks
// complete.
std::expected<std::vector<InstalledApp>, std::string> list_installed_apps();

}  // namespace apps
