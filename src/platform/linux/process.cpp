#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detached_thread.h"

extern char** environ;

namespace platform {

namespace {

constexpr std::size_t kReaperStack = 64 * 1024;

// Waits for the child so that it never lingers as a zombie. When no thread
// can be started the wait happens here instead of leaking the child.
void reap_later(pid_t pid) {
  auto reap = [pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  if (!spawn_detached_thread("vt-reaper", kReaperStack, reap)) reap();
}

}  // namespace

std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& working_dir) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (int err = posix_spawn_file_actions_init(&actions); err != 0) return std::unexpected(err);
  int err = posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (err == 0 && !working_dir.empty()) err = posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  posix_spawnattr_t attr;
  if (err == 0) err = posix_spawnattr_init(&attr);
  if (err == 0) {
    // The child starts its own process group, so the window's signals
    // (a Ctrl+C in the terminal that started us) do not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (err == 0) reap_later(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return std::unexpected(err);
  return {};
}

}  // namespace platform
