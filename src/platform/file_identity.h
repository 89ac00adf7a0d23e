// What identifies a file on this machine, and link resolution.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

namespace platform {

struct FileIdentity {
  std::uint64_t device = 0;  // the volume
  std::uint64_t inode = 0;   // the file on that volume
  bool is_dir = false;       // a directory, not a link to one
  bool is_link = false;      // a symbolic link
};

// A file as a listing saw it: its identity, length, last write and last
// change to the nanosecond. The change time moves with every write and
// cannot be set back, so a file written since, or another file under the
// name, never has the stamp it had.
struct ListedStamp {
  std::uint64_t device = 0;  // packed as the directory listing packs it
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint64_t ctime = 0;
  std::uint32_t ctime_nsec = 0;

  bool operator==(const ListedStamp&) const = default;
};

// The entry's own identity (the final link not followed when !follow). Error: errno.
std::expected<FileIdentity, int> file_identity(const std::filesystem::path& path, bool follow);

// The absolute path with every link and "."/".." resolved (realpath). Error: errno.
std::expected<std::filesystem::path, int> real_path(const std::filesystem::path& path);

}  // namespace platform
