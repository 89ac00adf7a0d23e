// The one way the Linux layer starts a program, and the one reaper of
// children nobody waits for. Starting in the foreground with captured
// output (process_run.cpp), in the background (process.cpp) and a handed-over
// installer in a session of its own (private_files.cpp) all go through here.
// Linux layer only.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace platform::linux_spawn {

// How a child starts. Any descriptor left at -1 is the parent's own.
struct SpawnSpec {
  std::string program;            // looked up through PATH when it holds no "/"
  std::vector<std::string> args;  // argv[1..]
  std::string working_dir;        // the caller's own folder when empty
  bool stdin_null = true;         // standard input from /dev/null (else inherited)
  int stdout_fd = -1;             // becomes standard output
  int stderr_fd = -1;             // becomes standard error
  bool new_session = false;       // a session of its own (setsid), else a process group of its own
};

// Starts the child without a shell. Gives its pid, or the errno of the
// failed start (ENOENT when no such program is on PATH).
std::expected<pid_t, int> spawn(const SpawnSpec& spec);

// Collects the exit status of `pid` on a thread of its own ("vt-reaper"), so
// a child that is not waited for never lingers as a zombie; when no thread
// can be started the wait happens on the caller's thread instead.
void reap_later(pid_t pid);

}  // namespace platform::linux_spawn
