// A small ext4 volume for one test, made by mkfs.ext4 on an image file and
// mounted through a loop device (root only), and the way to fill a mounted
// volume until a user can write no block more. Unmounted, and its image
// removed, when the object goes. Where the tools, root or loop devices are
// missing, make() answers why, for a skip; a mount that fails where all of
// them are present is a failure (the answer starts with kMountFailed).
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

inline constexpr std::string_view kMountFailed = "mount failed: ";

class Ext4Volume {
 public:
  // An ext4 volume with no blocks kept for root (-m 0), its top owned by
  // `uid`:`gid`.
  static std::expected<std::unique_ptr<Ext4Volume>, std::string> make(unsigned uid, unsigned gid);
  ~Ext4Volume();
  Ext4Volume(const Ext4Volume&) = delete;
  Ext4Volume& operator=(const Ext4Volume&) = delete;

  const std::filesystem::path& root() const { return root_; }

 private:
  Ext4Volume() = default;
  TempDir place_;
  std::filesystem::path root_;
  bool mounted_ = false;
};

// Writes into the new folder `folder` (owned by `uid`:`gid`) as much as the
// volume takes: one large file, then one-byte files until none more can be
// made. Gives the free blocks left for an unprivileged user (0 once full).
unsigned long long fill_volume(const std::filesystem::path& folder, unsigned uid, unsigned gid);

// Whether the test process may make volumes and run commands as another
// user (root, with setpriv): why not, or empty.
std::string why_not_root();

}  // namespace testsupport
