/*
 * Runs a program to its end under a time limit and returns its exit code and what it wrote to
 * stdout and stderr. Each output goes through a pipe: the child is spawned on the write ends, the
 * parent drops its own copies, reads both pipes until they end, then reaps the child. One deadline
 * covers the reading and the waiting. When it passes, the child's whole process group is ended and
 * an error text is returned in place of the partial output.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/linux/spawn.h"
#include "platform/unique_fd.h"

namespace platform {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
  bool open() {
    int fds[2];
    // Close-on-exec keeps the child from inheriting the raw pipe ends; it gets just the copies
    // made on its stdout and stderr.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return true;
  }
};

using Clock = std::chrono::steady_clock;

// Reads both pipes until each reports its end; false when `deadline` came first.
bool drain(Pipe& out, Pipe& err, ProcessOutput& result, Clock::time_point deadline) {
  std::array<pollfd, 2> fds{{{out.read.fd(), POLLIN, 0}, {err.read.fd(), POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&result.out, &result.err};
  std::array<char, 65536> buffer;
  int open_count = 2;
  while (open_count > 0) {
    // Rounded up, so 0.4 ms left becomes a 1 ms poll and not an early timeout.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left.count(), INT32_MAX)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      // Any other poll failure ends the reading but not the run: the caller still waits for the
      // child.
      return true;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips a negative descriptor, so an ended pipe is not reported again while the other
        // is still read.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  return true;
}

// Waits for the child without blocking past `deadline`; true once reaped.
bool wait_until(pid_t pid, int& status, Clock::time_point deadline) {
  constexpr auto kStep = std::chrono::milliseconds(10);
  for (;;) {
    // 0 means still running. An error such as ECHILD also ends the wait, as there is nothing left
    // to wait for.
    if (linux_spawn::wait_child(pid, status, false) != 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kStep);
  }
}

// Ends the child's whole group (it may have started helpers that hold its
// outputs), politely first, and reaps the child.
void end_group(pid_t pid) {
  int status = 0;
  ::kill(-pid, SIGTERM);
  if (wait_until(pid, status, Clock::now() + kProcessEndGrace)) {
    ::kill(-pid, SIGKILL);  // helpers that outlived it
    return;
  }
  ::kill(-pid, SIGKILL);
  // Blocks, but not for long as a rule, since SIGKILL cannot be caught or ignored.
  linux_spawn::wait_child(pid, status, true);
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      const std::vector<std::string>& args) {
  return run_process_within(program, args, kProcessTimeout);
}

std::expected<ProcessOutput, std::string> run_process_within(const std::string& program,
                                                             const std::vector<std::string>& args,
                                                             std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  Pipe out, err;
  if (!out.open() || !err.open()) return std::unexpected(os_error_text(errno));
  linux_spawn::SpawnSpec spec;
  spec.program = program;
  spec.args = args;
  spec.stdout_fd = out.write.fd();
  spec.stderr_fd = err.write.fd();
  auto pid = linux_spawn::spawn(spec);
  if (!pid) return std::unexpected(os_error_text(pid.error()));
  // While the parent holds a write end, the pipe never reports its end and drain would run into
  // the deadline.
  out.write.reset();
  err.write.reset();

  ProcessOutput result;
  int status = 0;
  // Both checks are needed: a child can close its outputs and go on running.
  if (!drain(out, err, result, deadline) || !wait_until(*pid, status, deadline)) {
    end_group(*pid);
    return std::unexpected(fmt::format(fmt::runtime(kProcessTimedOut), program,
                                       std::chrono::duration<double>(timeout).count()));
  }
  // A child ended by a signal gets 128 plus its number, so SIGKILL (9) gives 137.
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.code = 128 + WTERMSIG(status);
  return result;
}

}  // namespace platform
