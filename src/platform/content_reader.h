// Reading the content of regular files that other programs may change,
// rename or delete meanwhile: opened without following a final link and
// without blocking (a FIFO or a device never holds a reader up), checked by
// the identity of the open file, read with plain reads (never mapped, so a
// file truncated under the reader cannot kill the process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/dir_reader.h"
#include "platform/held_path.h"
#include "platform/unique_fd.h"

namespace platform {

// What a change check compares: kind, length, last write and last change
// to the nanosecond, and the file's identity (device packed as the directory
// listing packs it). The last write can be set back by anyone who may write
// the file; the change time cannot: every write, truncation or new inode
// moves it.
struct FileStamp {
  EntryKind kind = EntryKind::other;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;       // Unix seconds; 0 before 1970
  std::uint32_t mtime_nsec = 0;  // 0 when `mtime` is 0
  std::uint64_t ctime = 0;       // Unix seconds; 0 before 1970
  std::uint32_t ctime_nsec = 0;  // 0 when `ctime` is 0
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool same_content_stamp(const FileStamp& other) const {
    return size == other.size && mtime == other.mtime && mtime_nsec == other.mtime_nsec && ctime == other.ctime &&
           ctime_nsec == other.ctime_nsec;
  }
};

// One open file, read-only. Move-only; closed when destroyed.
class ContentReader {
 public:
  // Opens `path` for reading; a final symbolic link is refused (ELOOP).
  // Error: errno.
  static std::expected<ContentReader, int> open(const std::string& path);
  // The same with a final link followed: for a file of the user's own that
  // may be a link on purpose (the settings). Error: errno.
  static std::expected<ContentReader, int> open_following(const std::string& path);


  // Metadata of the open file itself. Error: errno.
  std::expected<FileStamp, int> stamp() const;
  // One read into `buffer` (retried when interrupted); 0 at the end. Error: errno.
  std::expected<std::size_t, int> read(std::span<std::byte> buffer);

 private:
  explicit ContentReader(int fd) : fd_(fd) {}
  UniqueFd fd_;
};

// Metadata of `path` itself, a final link not followed. Error: errno.
std::expected<FileStamp, int> stamp_no_follow(const std::string& path);

// Metadata of what `path` names, a final link followed. Error: errno.
std::expected<FileStamp, int> stamp_following(const std::string& path);

// Metadata of the held entry itself, read from what is held (its names
// may have changed). Error: errno.
std::expected<FileStamp, int> stamp_of_held(const HeldEntry& entry);

// Metadata of the entry `name` of the open folder `dir` itself (a held
// entry's parent), a final link not followed. Error: errno.
std::expected<FileStamp, int> stamp_at(const OpenDir& dir, const std::string& name);

}  // namespace platform
