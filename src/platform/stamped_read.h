// Whether a file changed since it was last read, and a read that knows what
// it read. A cache of a file's content (the settings) keeps the stamp of what
// it read, takes the file's stamp again before it answers and reads the file
// again when the two differ.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/content_reader.h"

namespace platform {

// A file's stamp (content_reader.h: identity, kind, size, modification and
// status-change times to the nanosecond), or the errno of the stat that
// failed (ENOENT: no such file).
using StampOrError = std::expected<FileStamp, int>;

// The stamp of what `path` names now, a final link followed. One statx.
StampOrError stamp_of_path(const std::filesystem::path& path);

// Unchanged: the same identity, kind, size and times, or the same failure.
// A file replaced by a rename has a new inode; a write in place moves the
// status-change time, which nobody can set back.
bool same_stamp(const StampOrError& a, const StampOrError& b);

// A whole read of a regular file together with the stamp of what was read.
struct StampedRead {
  // The bytes (at most max_bytes + 1, so a longer file shows), or why they
  // could not be read: os_error_text() of the failing call, or
  // kNotRegularFile (platform/files.h) for a FIFO, device or socket.
  std::expected<std::string, std::string> text;
  // The stamp of the open file before the read, when it is still the same
  // after it; none when the file changed while it was read (read again).
  // When the file could not be opened: the stamp of the path (the errno
  // when that fails too).
  std::optional<StampOrError> stamp;
};

// Reads the file at `path`, a final link followed, opened without blocking
// so a FIFO never holds the caller. Blocking I/O; any thread.
StampedRead read_stamped(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace platform
