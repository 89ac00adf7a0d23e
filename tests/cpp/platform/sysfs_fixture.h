// A small /sys/block tree for the disk tests: entries, device links and the
// files the disk reader looks at, under a temp folder.
#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

class SysfsFixture {
 public:
  std::filesystem::path block() const { return dir_.path() / "sys" / "block"; }
  std::filesystem::path dev() const { return dir_.path() / "dev"; }

  // /sys/block/<name> with a "size" in sectors; no device link yet.
  std::filesystem::path entry(const std::string& name, std::uint64_t sectors) const {
    auto e = block() / name;
    std::filesystem::create_directories(e);
    dir_.write("sys/block/" + name + "/size", std::to_string(sectors) + "\n");
    return e;
  }

  // Links <entry>/device to sys/devices/<device_path>, whose "subsystem"
  // links to sys/bus/<subsystem>; gives the device folder.
  std::filesystem::path device(const std::string& name, const std::string& device_path,
                               const std::string& subsystem) const {
    auto root = dir_.path() / "sys";
    auto dev_dir = root / "devices" / device_path;
    std::filesystem::create_directories(dev_dir);
    std::filesystem::create_directories(root / "bus" / subsystem);
    std::filesystem::create_directory_symlink(root / "bus" / subsystem, dev_dir / "subsystem");
    std::filesystem::create_directory_symlink(dev_dir, block() / name / "device");
    return dev_dir;
  }

  void file(const std::filesystem::path& path, const std::string& content) const {
    std::filesystem::create_directories(path.parent_path());
    dir_.write(std::filesystem::relative(path, dir_.path()).string(), content);
  }

 private:
  TempDir dir_;
};

}  // namespace testsupport
