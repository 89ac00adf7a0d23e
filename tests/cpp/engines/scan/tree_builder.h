// A throw-away folder tree for scanner tests in a TempDir (removed with
// everything in it, locked folders too).
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "support/temp_dir.h"

namespace scanner_test {

namespace fs = std::filesystem;

class TreeBuilder {
 public:
  TreeBuilder() {
    // Readable by an unprivileged user, for the permission test.
    fs::permissions(base_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  const fs::path& base() const { return base_; }

  fs::path dir(std::string_view rel) const {
    fs::create_directories(base_ / rel);
    return base_ / rel;
  }
  fs::path file(std::string_view rel, std::size_t bytes) const {
    const fs::path path = base_ / rel;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path;
  }
  fs::path link(std::string_view rel, const fs::path& target) const {
    const fs::path path = base_ / rel;
    fs::create_directories(path.parent_path());
    fs::create_symlink(target, path);
    return path;
  }
  // Sets a file's last-write time to `unix_seconds`.
  void touch(const fs::path& path, std::int64_t unix_seconds) const {
    const auto sys = std::chrono::sys_seconds(std::chrono::seconds(unix_seconds));
    fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
  }

 private:
  testsupport::TempDir temp_;
  fs::path base_ = temp_.path();
};

}  // namespace scanner_test
