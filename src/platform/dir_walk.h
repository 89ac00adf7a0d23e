// Raw directory reading for counting walks: one open folder at a time, the
// kernel's entry types used as they come, metadata read only where a count
// needs it (a file's size, an entry of unknown type). Names are the raw
// bytes. Any thread; nothing is shared between handles.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// An open folder; closed when the handle goes away. Move-only.
class OpenDir {
 public:
  OpenDir() = default;
  explicit OpenDir(int fd) : fd_(fd) {}
  OpenDir(OpenDir&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenDir& operator=(OpenDir&& other) noexcept;
  OpenDir(const OpenDir&) = delete;
  OpenDir& operator=(const OpenDir&) = delete;
  ~OpenDir();

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens a folder; with !follow_link a final symbolic link is refused
// (O_NOFOLLOW). Error: errno.
std::expected<OpenDir, int> open_dir(const std::string& path, bool follow_link);

struct DirFacts {
  std::uint64_t device = 0;  // packed major:minor of the file system
  bool mount_root = false;   // the folder is the root of a mount (bind mounts included)
};

// Error: errno.
std::expected<DirFacts, int> dir_facts(const OpenDir& dir);

enum class RawKind : std::uint8_t { file, directory, link, other };

struct RawEntry {
  std::string_view name;  // raw bytes, valid for the callback only
  RawKind kind = RawKind::other;
  std::uint64_t size = 0;  // files and other non-folders: bytes; 0 when unreadable
};

// Calls `each` for every entry but "." and ".." in the kernel's order until
// it gives false. Gives 0, or the errno of the failing read (the entries
// before it were delivered). An entry whose metadata cannot be read is left
// out when its type is unknown.
int read_dir_entries(const OpenDir& dir, const std::function<bool(const RawEntry&)>& each);

}  // namespace platform
