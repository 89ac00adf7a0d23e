#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detached_thread.h"
#include "platform/linux/spawn.h"

extern char** environ;

namespace platform {

namespace linux_spawn {

namespace {

constexpr std::size_t kReaperStack = 64 * 1024;

// posix_spawn's file actions, destroyed with the object.
class FileActions {
 public:
  FileActions() {
    error_ = posix_spawn_file_actions_init(&actions_);
    initialised_ = error_ == 0;
  }
  ~FileActions() {
    if (initialised_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  // Records the first failure; later steps are skipped.
  void step(int result) {
    if (error_ == 0) error_ = result;
  }
  int error() const { return error_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_ = 0;
  bool initialised_ = false;
};

}  // namespace

std::expected<pid_t, int> spawn(const SpawnSpec& spec) {
  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  argv.push_back(const_cast<char*>(spec.program.c_str()));
  for (const auto& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  FileActions actions;
  if (spec.stdin_null) actions.step(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  if (spec.stdout_fd >= 0) actions.step(posix_spawn_file_actions_adddup2(actions.get(), spec.stdout_fd, STDOUT_FILENO));
  if (spec.stderr_fd >= 0) actions.step(posix_spawn_file_actions_adddup2(actions.get(), spec.stderr_fd, STDERR_FILENO));
  if (!spec.working_dir.empty())
    actions.step(posix_spawn_file_actions_addchdir_np(actions.get(), spec.working_dir.c_str()));
  if (actions.error() != 0) return std::unexpected(actions.error());

  posix_spawnattr_t attr;
  if (int err = posix_spawnattr_init(&attr); err != 0) return std::unexpected(err);
  if (spec.new_session) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  } else {
    // The child starts its own process group, so the window's signals
    // (a Ctrl+C in the terminal that started us) do not reach it, and a
    // child that must be ended is ended with its helpers.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, spec.program.c_str(), actions.get(), &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return std::unexpected(err);
  return pid;
}

void reap_later(pid_t pid) {
  auto reap = [pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  };
  if (!spawn_detached_thread("vt-reaper", kReaperStack, reap)) reap();
}

}  // namespace linux_spawn

std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& working_dir) {
  linux_spawn::SpawnSpec spec;
  spec.program = program;
  spec.args = args;
  spec.working_dir = working_dir;
  auto pid = linux_spawn::spawn(spec);
  if (!pid) return std::unexpected(pid.error());
  linux_spawn::reap_later(*pid);
  return {};
}

}  // namespace platform
