// What identifies a file on this machine, what tells it has changed, and
// link resolution: the one identity type and the one stamp type every
// check by identity compares, with device numbers in one form (the
// kernel's major and minor packed as major << 32 | minor, as the scan's
// entries and the mount table keep them).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

namespace platform {

enum class EntryKind : std::uint8_t { file, directory, symlink, other };

// An entry: the volume and the inode on it. Two identities are the same
// entry when both match (the kinds say what it was when read).
struct FileIdentity {
  std::uint64_t device = 0;  // the volume, packed
  std::uint64_t inode = 0;   // the file on that volume
  bool is_dir = false;       // a directory, not a link to one
  bool is_link = false;      // a symbolic link

  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
};

// An entry as read at one instant: its identity and kind, length, last
// write and last change to the nanosecond, and birth. The change time
// moves with every write and cannot be set back, so a file written since,
// or another file under the name, never has the stamp it had; the birth
// time (0 where the file system keeps none) tells an entry from another
// that later took its inode number, and a rename changes neither.
struct FileStamp {
  EntryKind kind = EntryKind::other;
  std::uint64_t device = 0;  // packed, as FileIdentity
  std::uint64_t inode = 0;
  std::uint64_t size = 0;        // a regular file's bytes
  std::uint64_t mtime = 0;       // Unix seconds; 0 before 1970
  std::uint32_t mtime_nsec = 0;  // 0 when `mtime` is 0
  std::uint64_t ctime = 0;       // Unix seconds; 0 before 1970
  std::uint32_t ctime_nsec = 0;  // 0 when `ctime` is 0
  std::uint64_t birth_ns = 0;    // nanoseconds since 1970; 0 where none is kept

  FileIdentity identity() const {
    return {device, inode, kind == EntryKind::directory, kind == EntryKind::symlink};
  }
  // Length, last write and last change as `other` has them.
  bool same_content_stamp(const FileStamp& other) const {
    return size == other.size && mtime == other.mtime && mtime_nsec == other.mtime_nsec && ctime == other.ctime &&
           ctime_nsec == other.ctime_nsec;
  }
  // Still the file a listing saw as `listed`: the same entry, unchanged.
  bool same_as_listed(const FileStamp& listed) const {
    return device == listed.device && inode == listed.inode && same_content_stamp(listed);
  }
};

// The entry's own identity (the final link not followed when !follow). Error: errno.
std::expected<FileIdentity, int> file_identity(const std::filesystem::path& path, bool follow);

// The absolute path with every link and "."/".." resolved (realpath). Error: errno.
std::expected<std::filesystem::path, int> real_path(const std::filesystem::path& path);

}  // namespace platform
