// A fake home for the browser cleaner: config, cache and home folders in a
// temporary folder, with helpers to lay out browser stores in them.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engines/browser/browser_table.h"
#include "support/temp_dir.h"

namespace browser_test {

namespace fs = std::filesystem;

class FakeHome {
 public:
  FakeHome() {
    for (auto sub : {"config", "cache", "home"}) fs::create_directories(tmp_.path() / sub);
  }
  browser::Places places() const {
    return {(tmp_.path() / "config").string(), (tmp_.path() / "cache").string(), (tmp_.path() / "home").string()};
  }
  fs::path root() const { return tmp_.path(); }
  // A file of `bytes` bytes at `rel` below the temporary folder.
  fs::path file(const std::string& rel, std::size_t bytes) const { return tmp_.write(rel, std::string(bytes, 'x')); }
  fs::path text(const std::string& rel, const std::string& content) const { return tmp_.write(rel, content); }
  fs::path dir(const std::string& rel) const {
    fs::create_directories(tmp_.path() / rel);
    return tmp_.path() / rel;
  }
  fs::path link(const std::string& rel, const fs::path& target) const {
    fs::create_directories((tmp_.path() / rel).parent_path());
    fs::create_symlink(target, tmp_.path() / rel);
    return tmp_.path() / rel;
  }
  bool exists(const std::string& rel) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(tmp_.path() / rel, ec));
  }
  std::string path(const std::string& rel) const { return (tmp_.path() / rel).string(); }

  // One Chrome profile: cookies 10 + 20 bytes, cache 30 (in the cache
  // folder) + 40 (in the config folder) bytes.
  void chrome_profile(const std::string& profile) const {
    file("config/google-chrome/" + profile + "/Network/Cookies", 10);
    file("config/google-chrome/" + profile + "/Cookies", 20);
    file("cache/google-chrome/" + profile + "/Cache/Cache_Data/f_000001", 30);
    file("config/google-chrome/" + profile + "/GPUCache/data_0", 40);
  }

 private:
  testsupport::TempDir tmp_;
};

// The id of this test process, a process that is surely alive.
inline std::string own_pid() { return fs::read_symlink("/proc/self").string(); }

// A process id no process can have: the kernel hands out ids below pid_max.
inline std::string dead_pid() {
  std::ifstream in("/proc/sys/kernel/pid_max");
  std::string max;
  in >> max;
  return max;
}

}  // namespace browser_test
