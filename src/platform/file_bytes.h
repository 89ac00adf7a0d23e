// A picture file's bytes read through the descriptor that holds it, where
// they stand (pread: the descriptor's offset never moves, so the walk and a
// later reader see the same bytes of the same file). For the header walk in
// the program and for the decoder process, which both read a file the
// program opened and checked, a bounded chunk at a time.
#pragma once

#include <cstdint>

#include "platform/picture_header.h"

namespace platform {

// The first `size` bytes of the regular file open at `fd`, which must stay
// open while they are read. A read interrupted by a signal is retried; one
// that fails answers -1. Any thread.
PictureBytes file_bytes(int fd, std::uint64_t size);

}  // namespace platform
