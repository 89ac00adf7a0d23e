// The one way the Linux layer starts a program, and the one reaper of
// children nobody waits for. Starting in the foreground with captured
// output (process_run.cpp), in the background (process.cpp) and a handed-over
// installer in a session of its own (private_files.cpp) all go through here.
// Linux layer only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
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
  // The child's whole environment ("NAME=value" each); the parent's own when none.
  std::optional<std::vector<std::string>> environment;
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

// A child that the program keeps and talks to (a picture decoder), started
// by spawn_kept. The reaper collects it the moment it ends; until then its
// pid is its own, so it is signalled and looked at only while it has not
// been collected (never another process that took its pid). Any thread.
class KeptChild {
 public:
  using Clock = std::chrono::steady_clock;
  explicit KeptChild(pid_t pid) : pid_(pid) {}

  pid_t pid() const { return pid_; }
  // Sends `signal` unless it has been collected.
  void signal(int signal);
  // Its state as /proc shows it ('R', 'S', 'T' stopped, 't' traced, 'Z'
  // ended, ...), or 'X' once collected.
  char state();
  // Its wait status once collected, waiting for that up to `until`; none
  // when it is still there by then.
  std::optional<int> ended(Clock::time_point until);
  // The reaper's part, on its thread: collects it when it has ended; true
  // when it has been.
  bool collect();

 private:
  const pid_t pid_;
  std::mutex mutex_;
  std::condition_variable collected_;
  std::optional<int> status_;
};

// Starts a child to be kept, from the reaper's own thread ("vt-reaper"),
// which lives as long as the program: a child that asks to die with its
// parent (PR_SET_PDEATHSIG, sent when the thread that started it ends)
// dies with the program, never with the thread of the request that needed
// it. The reaper collects it the moment it ends. The errno of the failed
// start, or EAGAIN when the reaper cannot run.
std::expected<std::shared_ptr<KeptChild>, int> spawn_kept(const SpawnSpec& spec);

// The one waitpid: collects the exit status of the child `pid` into
// `status`, retrying a wait a signal interrupted. With `block` false it
// never waits and gives 0 while the child runs. Otherwise `pid` once
// collected, or -1 with errno set (ECHILD: it is no child of ours, or it was
// collected already).
pid_t wait_child(pid_t pid, int& status, bool block);

}  // namespace platform::linux_spawn
