// A home, data and config folder of its own for each test, and the driver
// run one request at a time so that replies of the asynchronous commands
// come in the order the test sends them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_limits.h"
#include "ipc/reply.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace trashtest {

// A command's reply line as the driver writes it: success, or the error text.
inline constexpr const char* kOk = R"({"reply":{"success":true}})";
inline constexpr const char* kTrashOwn = "Refusing to delete the Trash's own folders and records: ";
inline std::string fail(const std::string& error) {
  return R"({"reply":{"success":false,"error":)" + nlohmann::json(error).dump() + "}}";
}

namespace fs = std::filesystem;

class TrashFixture : public ::testing::Test {
 protected:
  TrashFixture()
      : home_env_("HOME", (dir_.path() / "home").string()),
        data_env_("XDG_DATA_HOME", (dir_.path() / "home/.local/share").string()),
        tz_env_("TZ", "UTC") {
    fs::create_directories(dir_.path() / "home/.local/share");
    fs::create_directories(dir_.path() / "config");
  }

  fs::path home() const { return dir_.path() / "home"; }
  fs::path trash() const { return home() / ".local/share/Trash"; }
  fs::path config() const { return dir_.path() / "config"; }

  // The settings file with `protectedFolders` set to these folders.
  void protect(const std::vector<std::string>& folders) const {
    fs::create_directories(config() / "vantorel");
    std::ofstream(config() / "vantorel/settings.json") << nlohmann::json{{"protectedFolders", folders}}.dump();
  }

  // The reply (or rejection) line of one command, without the id wrapper.
  std::string send(const std::string& cmd, const nlohmann::json& args) const {
    auto lines = send_all({{cmd, args}});
    return lines.empty() ? std::string() : lines[0];
  }

  // Several commands in one driver run; the lines sorted back into request order.
  std::vector<std::string> send_all(const std::vector<std::pair<std::string, nlohmann::json>>& calls,
                                    const std::string& wrapper = {}) const {
    std::vector<std::string> requests;
    for (std::size_t i = 0; i < calls.size(); ++i)
      requests.push_back(ipc::dump_json(nlohmann::json{{"id", i}, {"cmd", calls[i].first}, {"args", calls[i].second}}));
    auto run = testsupport::run_driver(requests, config(), wrapper);
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> out(calls.size());
    for (const auto& line : run.lines) {
      auto parsed = core::parse_capped(line, true).value;
      if (!parsed.is_object() || !parsed.contains("id")) continue;
      const std::string prefix = "{\"id\":" + parsed["id"].dump() + ",";
      out[parsed["id"].get<std::size_t>()] = "{" + line.substr(prefix.size());
    }
    return out;
  }

  // An item put into the home trash by hand, with its record when `path_field` is given.
  fs::path add_item(const std::string& name, const std::string& content, const std::string* path_field,
                    const std::string& date = "2024-02-26T08:41:29") const {
    fs::create_directories(trash() / "files");
    fs::create_directories(trash() / "info");
    std::ofstream(trash() / "files" / name, std::ios::binary) << content;
    if (path_field)
      std::ofstream(trash() / "info" / (name + ".trashinfo"))
          << "[Trash Info]\nPath=" << *path_field << "\nDeletionDate=" << date << "\n";
    return trash() / "files" / name;
  }

  // The names in the home trash's files/, sorted.
  std::vector<std::string> trashed() const {
    std::vector<std::string> out;
    if (!fs::exists(trash() / "files")) return out;
    for (const auto& e : fs::directory_iterator(trash() / "files")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  testsupport::TempDir dir_;
  testsupport::ScopedEnv home_env_, data_env_, tz_env_;
};

}  // namespace trashtest
