// Runs build/vantorel-driver with an environment of the test's choice (HOME,
// XDG folders, PATH, the session bus) and gives its output lines.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace filetests {

namespace fs = std::filesystem;

inline std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// One request line for the driver.
inline std::string request(int id, const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
  return nlohmann::json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump();
}

// Where the answer to `id` stands among the driver's output lines; -1 when absent.
inline long answer_index(const std::vector<std::string>& lines, int id) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    nlohmann::json parsed = nlohmann::json::parse(lines[i], nullptr, false);
    if (parsed.is_object() && parsed.value("id", -1) == id) return static_cast<long>(i);
  }
  return -1;
}

// The driver's output lines for a batch of requests; `prefix` is put before
// the driver on the command line (e.g. a setpriv call).
inline std::vector<std::string> run_driver_with(const std::vector<std::string>& requests,
                                                const std::map<std::string, std::string>& env,
                                                const std::string& prefix = "") {
  return testsupport::run_driver(requests, {.config_home = {}, .env = env, .wrapper = prefix, .driver = {}}).lines;
}

// The private folders of one test: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, a
// PATH of fakes (plus the system's, for the fakes' own tools) and no bus.
struct Sandbox {
  testsupport::TempDir root;
  fs::path home = root.path() / "home";
  fs::path config = root.path() / "config";
  fs::path data = root.path() / "data";
  fs::path bin = root.path() / "bin";
  fs::path records = root.path() / "records";

  Sandbox() {
    for (const auto& d : {home, config, data, bin, records}) fs::create_directories(d);
  }

  std::map<std::string, std::string> env() const {
    return {{"HOME", home.string()},
            {"XDG_CONFIG_HOME", config.string()},
            {"XDG_DATA_HOME", data.string()},
            {"XDG_DATA_DIRS", (root.path() / "no-system-data").string()},
            {"PATH", bin.string() + ":/usr/bin:/bin"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root.path() / "no-bus").string()},
            {"DISPLAY", ""}};
  }

  // A program on PATH that appends "<working folder>|<arg>|<arg>..." to records/<name>.
  void fake_program(const std::string& name) const {
    auto script = bin / name;
    std::ofstream(script) << "#!/bin/sh\n"
                          << "line=\"$(pwd)\"\nfor a in \"$@\"; do line=\"$line|$a\"; done\n"
                          << "printf '%s\\n' \"$line\" >> " << quoted((records / name).string()) << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }

  // The lines recorded for `name`, once there are `count` of them (bounded wait).
  std::vector<std::string> wait_records(const std::string& name, std::size_t count) const {
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
      lines.clear();
      std::ifstream file(records / name);
      for (std::string line; std::getline(file, line);) lines.push_back(line);
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
  }
};

}  // namespace filetests
