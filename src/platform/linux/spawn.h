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
  int stdin_fd = -1;              // becomes standard input (then stdin_null is not looked at)
  int stdout_fd = -1;             // becomes standard output
  int stderr_fd = -1;             // becomes standard error
  bool new_session = false;       // a session of its own (setsid), else a process group of its own
};

// Starts the child without a shell. Gives its pid, or the errno of the
// failed start (ENOENT when no such program is on PATH).
std::expected<pid_t, int> spawn(const SpawnSpec& spec);

// Starts a child nobody waits for: the one reaper thread ("vt-reaper",
// started on first use and kept for the life of the program) collects its
// exit status, so it never lingers as a zombie, whatever the number of
// children. When the reaper cannot be started (no thread to be had), nothing
// is started and the errno is EAGAIN: a child that could not be reaped would
// have to be waited for by the caller. Never waits for the child.
std::expected<pid_t, int> spawn_reaped(const SpawnSpec& spec);

// The one waitpid: collects the exit status of the child `pid` into
// `status`, retrying a wait a signal interrupted. With `block` false it
// never waits and gives 0 while the child runs. Otherwise `pid` once
// collected, or -1 with errno set (ECHILD: it is no child of ours, or it was
// collected already).
pid_t wait_child(pid_t pid, int& status, bool block);

}  // namespace platform::linux_spawn
