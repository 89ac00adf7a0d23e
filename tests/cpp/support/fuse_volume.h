// A FUSE volume mounted for one test: an NTFS image through ntfs-3g (modes
// come from mount options, no rename flags) or a bindfs view of a
// temporary folder (no rename flags; may show every entry under another
// owner). Unmounted, and its backing files removed, when the object goes.
// Where /dev/fuse or the tools are missing, make() answers why and records
// the case as skipped (support/skip_reasons.h): a test over volume kinds
// goes on to the next kind. Where they are there and the mount fails, that
// is a failure of the test, not a skip.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace testsupport {

class FuseVolume {
 public:
  enum class Kind { Ntfs, Bind };

  // Mounts a fresh volume of `kind`; `options` go to the mount command as
  // they stand (for example "--force-user=nobody" for bindfs, "uid=1000" for
  // ntfs-3g, which takes them after -o). The error says why there is no
  // volume; make() has already recorded it as a skip or a failure.
  static std::expected<std::unique_ptr<FuseVolume>, std::string> make(Kind kind, const std::string& options = "");
  ~FuseVolume();
  FuseVolume(const FuseVolume&) = delete;
  FuseVolume& operator=(const FuseVolume&) = delete;

  // The mounted folder: the volume's top.
  const std::filesystem::path& root() const { return root_; }
  // For bindfs, the folder it shows (the same entries, with their real
  // owners and the kernel's own rename); empty for ntfs-3g.
  const std::filesystem::path& backing() const { return backing_; }
  // bindfs: unmounts the view and mounts a new one with `options` at the
  // same folder over the same entries, as a user who mounts another volume
  // where one was. The error is why it could not.
  std::expected<void, std::string> remount(const std::string& options);

 private:
  FuseVolume() = default;
  TempDir place_;
  std::filesystem::path root_;
  std::filesystem::path backing_;
  bool mounted_ = false;
};

// "ntfs-3g" or "bindfs", for test names and messages.
std::string kind_name(FuseVolume::Kind kind);

}  // namespace testsupport
