// Opening a regular file of bounded size, for previews and icon files: the
// path is examined before it is opened and the opened file is checked to be
// the one examined, so a link, a folder or a FIFO swapped in never gets
// opened or read. Nothing is read here: the picture's header walk and its
// decoder read the file through the descriptor, a bounded chunk at a time
// (file_bytes.h).
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

enum class SmallFileFailure {
  unreadable,  // a link, metadata unreadable, or the entry changed
  too_large,   // a folder, FIFO, device or socket, an empty file, or more than the limit
};

// A regular file of 1 to the limit's bytes, opened: the descriptor stays
// open, so what it names can be read and handed on (to the picture decoder)
// and is the very file that was checked. `size` is the size it had once
// opened; readers read no more than that, so a file that grows meanwhile
// costs them nothing more.
struct SmallFile {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// How the last name of the path is taken: a link refused (a path the page
// sent), or followed to the file it names (an icon a theme links to).
enum class FinalLink { refuse, follow };

// The regular file at `path` of 1 to `max_bytes` bytes, opened read-only.
// The entry is examined without following a final link (unless `link`
// says to); it is opened with O_NOFOLLOW | O_NONBLOCK and must still be the
// same regular file, of no more than `max_bytes` bytes. Any thread.
std::expected<SmallFile, SmallFileFailure> open_small_regular_file(const std::string& path, std::uint64_t max_bytes,
                                                                   FinalLink link = FinalLink::refuse);

}  // namespace platform
