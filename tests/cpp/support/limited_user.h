// Runs a command as a user id no other process runs as, under a limit on
// its processes and threads (RLIMIT_NPROC binds no root process and counts
// every process of a user, so only the command's own threads count).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline int lone_uid() { return 61000 + static_cast<int>(getpid() % 3000); }

// The prefix that runs a command as lone_uid() with at most `threads` threads.
inline std::string as_limited_user(int threads) {
  const std::string uid = std::to_string(lone_uid());
  return "ASAN_OPTIONS=detect_leaks=0 timeout 120 setpriv --reuid=" + uid + " --regid=" + uid +
         " --clear-groups prlimit --nproc=" + std::to_string(threads) + " ";
}

// Whether as_limited_user works here (root, setpriv and prlimit).
inline bool can_switch_user() {
  if (geteuid() != 0) return false;
  return std::system((as_limited_user(1) + "true >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace testsupport
