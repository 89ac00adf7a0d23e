// Builds a registry stand-in file for tests: Uninstall entries and Store
// package keys, written into a temporary config folder. Header only.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace testsupport {

inline constexpr const char* kHklm64 = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kHklm32 = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Same text as kHklm64; only the hive passed with it tells the two places apart.
inline constexpr const char* kHkcu = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
inline constexpr const char* kRepository =
    "SOFTWARE\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\Repository\\Packages";
inline constexpr const char* kContract = "SOFTWARE\\Classes\\Extensions\\ContractId\\Windows.Protocol\\PackageId";

class RegistrySeed {
 public:
  // Without values the key still exists, which is enough for Store packages, where the key's name
  // carries the data.
  RegistrySeed& key(const std::string& hive, const std::string& path, nlohmann::json values = nlohmann::json::array()) {
    keys_.push_back({{"hive", hive}, {"path", path}, {"values", std::move(values)}});
    return *this;
  }
  // An Uninstall entry whose values are texts, or numbers written as REG_DWORD.
  RegistrySeed& entry(const std::string& hive, const std::string& root, const std::string& subkey,
                      const nlohmann::json& values) {
    nlohmann::json list = nlohmann::json::array();
    // items() goes through the names in sorted order, not in the order the test wrote them.
    for (const auto& [name, v] : values.items()) {
      // An object brings its own type and data, for example {"type": "REG_QWORD", "data": 7}, and
      // only gets its name added. This is how a test writes a type other than the two defaults.
      if (v.is_object()) {
        nlohmann::json typed = v;
        typed["name"] = name;
        list.push_back(std::move(typed));
      }
      else if (v.is_number()) list.push_back({{"name", name}, {"type", "REG_DWORD"}, {"data", v}});
      else list.push_back({{"name", name}, {"type", "REG_SZ"}, {"data", v}});
    }
    return key(hive, root + "\\" + subkey, std::move(list));
  }
  // An empty seed gives "[]", a readable registry without keys. Tests write one during a run to
  // make an entry disappear.
  std::string text() const { return keys_.dump(2); }
  void write(const testsupport::TempDir& config) const { config.write("vantorel/registry.json", text()); }

 private:
  nlohmann::json keys_ = nlohmann::json::array();
};

}  // namespace testsupport
