/*
 * Runs a program, waits for it without a time limit, and returns its exit code with all it wrote
 * to stdout and stderr. The child reads from /dev/null and writes into two pipes. The parent
 * closes its write ends, reads both pipes to their end and only then collects the child. A program
 * that cannot be started gives an error text; one that ran and failed gives a normal result with
 * its code.
 */
#include "platform/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/env.h"

extern char** environ;

namespace platform {

namespace {

constexpr int kSignalExitBase = 128;
constexpr std::size_t kReadChunk = 65536;

struct Pipe {
  int read = -1;
  int write = -1;
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  bool open() {
    int fds[2];
    // Close-on-exec applies to these descriptors but not to the copies that dup2 makes, so the
    // child keeps just its stdout and stderr.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
};

// Reads both pipes until both have ended, so neither can fill up and block the child.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  std::array<pollfd, 2> fds{{{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::string chunk(kReadChunk, '\0');
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
      if (n > 0) {
        sinks[i]->append(chunk.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // A negative descriptor is skipped by poll; the count falls once for each pipe.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
}

}  // namespace

std::expected<ProgramOutput, std::string> run_program_waited(std::string_view program,
                                                             const std::vector<std::string>& args) {
  Pipe out_pipe, err_pipe;
  if (!out_pipe.open() || !err_pipe.open()) return std::unexpected(os_error_text(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_pipe.write, STDERR_FILENO);

  std::string name(program);
  std::vector<char*> argv;
  argv.push_back(name.data());
  // argv needs writable text, so the arguments are copied. The copies must not be changed or moved
  // after their pointers are taken.
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // Searches PATH when the name has no slash. The error is the return value, not errno.
  int rc = ::posix_spawnp(&pid, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::unexpected(os_error_text(rc));
  ::close(out_pipe.write);
  // Marks the end as closed, so the destructor does not close a number that may belong to another
  // file by then.
  out_pipe.write = -1;
  ::close(err_pipe.write);
  err_pipe.write = -1;

  ProgramOutput result;
  // Reading comes before waiting: a child blocked on a full pipe would never exit, and waitpid
  // would never return.
  drain(out_pipe.read, err_pipe.read, result.out, result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal is reported as 128 plus its number, so SIGTERM (15) gives 143.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.exit_code = kSignalExitBase + WTERMSIG(status);
  return result;
}

}  // namespace platform
