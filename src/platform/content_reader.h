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

// The stamps are FileStamp (file_identity.h).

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

}  // namespace platform
