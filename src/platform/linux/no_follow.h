// The one set of flags for each way the Linux layer opens an entry of a
// folder it holds: no final link is ever followed, no descriptor goes to a
// child process, and a reader never blocks on a FIFO or device. Linux
// layer only.
#pragma once

#include <fcntl.h>

namespace platform::linux_open {

// A folder to read or act in.
inline constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// An entry held for what it is, opened for nothing (its identity, link
// count and mode are read from it).
inline constexpr int kHold = O_PATH | O_NOFOLLOW | O_CLOEXEC;
// A file to read.
inline constexpr int kRead = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// A new file of ours: made here, never one found under the name.
inline constexpr int kNewFile = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;

}  // namespace platform::linux_open
