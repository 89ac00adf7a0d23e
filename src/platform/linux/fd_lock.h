// The program's one flock: an exclusive advisory lock on an open descriptor.
// FileLock takes its lock here, and so does the Trash's lock on its folder.
// Linux layer only.
#pragma once

#include <chrono>

namespace platform::linux_lock {

// Locks `fd` exclusively. `wait` 0 tries once without waiting;
// FileLock::kWaitForever waits (`deadline` unused) as long as another holder keeps it; any other
// `wait` gives up after that long, at `deadline` at the latest (the caller's
// start plus `wait`, so the time spent opening the file counts). Gives the
// errno of the failure (EWOULDBLOCK when held by another), 0 once locked.
int lock_fd(int fd, std::chrono::milliseconds wait, std::chrono::steady_clock::time_point deadline);

}  // namespace platform::linux_lock
