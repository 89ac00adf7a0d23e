// Reading a small regular file whole, for previews: the path is examined
// before it is opened and the opened file is checked to be the one examined,
// so a link, a folder or a FIFO swapped in never gets opened or read.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

enum class SmallFileFailure {
  unreadable,  // a link, metadata unreadable, the entry changed, or the read failed
  too_large,   // a folder, FIFO, device or socket, an empty file, or more than the limit
};

// A small regular file opened and read whole: the descriptor stays open, so
// what it names can be handed on (to the picture decoder) and is the very
// file whose bytes were read.
struct SmallFile {
  UniqueFd fd;
  std::string bytes;
};

// How the last name of the path is taken: a link refused (a path the page
// sent), or followed to the file it names (an icon a theme links to).
enum class FinalLink { refuse, follow };

// The file at `path` as read_small_regular_file reads it, kept open.
std::expected<SmallFile, SmallFileFailure> open_small_regular_file(const std::string& path, std::uint64_t max_bytes,
                                                                   FinalLink link = FinalLink::refuse);

// The bytes of the regular file at `path` of 1 to `max_bytes` bytes. The
// entry is read without following a final link; it is opened with
// O_NOFOLLOW | O_NONBLOCK and must still be the same regular file; at most
// max_bytes + 1 bytes are read, so a file that grew is caught. Any thread.
std::expected<std::string, SmallFileFailure> read_small_regular_file(const std::string& path, std::uint64_t max_bytes);

}  // namespace platform
