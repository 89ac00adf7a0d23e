#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/detached_thread.h"
#include "platform/linux/spawn.h"

extern char** environ;

namespace platform {

namespace linux_spawn {

namespace {

// It starts the kept children too (posix_spawn from its own stack).
constexpr std::size_t kReaperStack = 256 * 1024;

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
  if (spec.stdin_fd >= 0) actions.step(posix_spawn_file_actions_adddup2(actions.get(), spec.stdin_fd, STDIN_FILENO));
  else if (spec.stdin_null) actions.step(posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  if (spec.stdout_fd >= 0) actions.step(posix_spawn_file_actions_adddup2(actions.get(), spec.stdout_fd, STDOUT_FILENO));
  if (spec.stderr_fd >= 0) actions.step(posix_spawn_file_actions_adddup2(actions.get(), spec.stderr_fd, STDERR_FILENO));
  if (!spec.working_dir.empty())
    actions.step(posix_spawn_file_actions_addchdir_np(actions.get(), spec.working_dir.c_str()));
  if (actions.error() != 0) return std::unexpected(actions.error());

  posix_spawnattr_t attr;
  if (int err = posix_spawnattr_init(&attr); err != 0) return std::unexpected(err);
  // The child blocks no signal, whatever the thread that starts it blocks
  // (the driver blocks the ending signals for its signal thread).
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  if (spec.new_session) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  } else {
    // The child starts its own process group, so the window's signals
    // (a Ctrl+C in the terminal that started us) do not reach it, and a
    // child that must be ended is ended with its helpers.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  std::vector<char*> envp;
  if (spec.environment) {
    for (const auto& entry : *spec.environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  const int err = posix_spawnp(&pid, spec.program.c_str(), actions.get(), &attr, argv.data(), spec.environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return std::unexpected(err);
  return pid;
}

pid_t wait_child(pid_t pid, int& status, bool block) {
  pid_t got = 0;
  while ((got = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  return got;
}

void KeptChild::signal(int signal) {
  std::lock_guard hold(mutex_);
  if (!status_) ::kill(pid_, signal);
}

char KeptChild::state() {
  std::lock_guard hold(mutex_);
  if (status_) return 'X';
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text;
  std::getline(stat, text);
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? 'X' : text[close + 2];
}

std::optional<int> KeptChild::ended(Clock::time_point until) {
  std::unique_lock hold(mutex_);
  collected_.wait_until(hold, until, [this] { return status_.has_value(); });
  return status_;
}

bool KeptChild::collect() {
  {
    // Under the lock: no signal can be sent to the pid once it is free.
    std::lock_guard hold(mutex_);
    if (status_) return true;
    int status = 0;
    const pid_t got = wait_child(pid_, status, false);
    if (got == 0) return false;
    status_ = got == pid_ ? status : 0;  // ECHILD: collected already, by no one of ours
  }
  collected_.notify_all();
  return true;
}

namespace {

// The one reaper: children are handed over as pids and watched through
// pidfds, so the thread sleeps in poll until one of them ends (or a new one
// comes, through the eventfd) and reaps each by its own pid: never
// waitpid(-1), which would take the status of a child someone else waits for.
// It also starts the children to be kept (spawn_kept), so that their parent
// is a thread that never ends.
class Reaper {
 public:
  // Starts the thread on the first call; false when it cannot start.
  bool start() {
    std::lock_guard hold(mutex_);
    if (started_) return true;
    if (wake_ < 0) wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    started_ = spawn_detached_thread("vt-reaper", kReaperStack, [this] { run(); }).has_value();
    return started_;
  }

  void add(pid_t pid) {
    {
      std::lock_guard hold(mutex_);
      added_.push_back(pid);
    }
    wake();
  }

  // Starts `spec` on the reaper's thread and watches it; waits for the start.
  std::expected<std::shared_ptr<KeptChild>, int> start_kept(const SpawnSpec& spec) {
    auto job = std::make_shared<Job>();
    job->spec = spec;
    auto started = job->done.get_future();
    {
      std::lock_guard hold(mutex_);
      jobs_.push_back(job);
    }
    wake();
    return started.get();
  }

 private:
  struct Child {
    pid_t pid = -1;
    int fd = -1;  // its pidfd; -1 when none could be had: then polled now and then
    std::shared_ptr<KeptChild> kept;  // none for a child nobody talks to
  };

  struct Job {
    SpawnSpec spec;
    std::promise<std::expected<std::shared_ptr<KeptChild>, int>> done;
  };

  void wake() {
    const std::uint64_t one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  static int pidfd_of(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

  // Collects `child` when it has ended; true when it is gone.
  static bool reaped(const Child& child) {
    if (child.kept) {
      if (!child.kept->collect()) return false;
    } else {
      int status = 0;
      if (wait_child(child.pid, status, false) == 0) return false;
    }
    if (child.fd >= 0) ::close(child.fd);
    return true;
  }

  void take_added(std::vector<Child>& children) {
    std::uint64_t count = 0;
    while (::read(wake_, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::vector<pid_t> added;
    std::deque<std::shared_ptr<Job>> jobs;
    {
      std::lock_guard hold(mutex_);
      added.swap(added_);
      jobs.swap(jobs_);
    }
    for (pid_t pid : added) children.push_back({pid, pidfd_of(pid), nullptr});
    for (const auto& job : jobs) {
      auto pid = spawn(job->spec);
      if (!pid) {
        job->done.set_value(std::unexpected(pid.error()));
        continue;
      }
      auto kept = std::make_shared<KeptChild>(*pid);
      try {
        children.push_back({*pid, pidfd_of(*pid), kept});
      } catch (const std::bad_alloc&) {
        // Not watched, it could not be collected: it does not stay.
        ::kill(*pid, SIGKILL);
        int status = 0;
        wait_child(*pid, status, true);
        job->done.set_value(std::unexpected(ENOMEM));
        continue;
      }
      job->done.set_value(std::move(kept));
    }
  }

  [[noreturn]] void run() {
    constexpr int kRetryMs = 1000;
    std::vector<Child> children;
    std::vector<pollfd> fds;
    for (;;) {
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      bool unwatched = false;
      for (const Child& child : children) {
        fds.push_back(pollfd{child.fd, POLLIN, 0});  // a negative fd is skipped by poll
        unwatched = unwatched || child.fd < 0;
      }
      if (::poll(fds.data(), fds.size(), unwatched ? kRetryMs : -1) < 0 && errno != EINTR) continue;
      std::erase_if(children, [](const Child& child) { return reaped(child); });
      if (fds[0].revents & POLLIN) take_added(children);
    }
  }

  std::mutex mutex_;
  bool started_ = false;
  int wake_ = -1;
  std::vector<pid_t> added_;
  std::deque<std::shared_ptr<Job>> jobs_;
};

Reaper& reaper() {
  static auto* one = new Reaper();  // lives as long as its thread: never destroyed
  return *one;
}

}  // namespace

std::expected<std::shared_ptr<KeptChild>, int> spawn_kept(const SpawnSpec& spec) {
  if (!reaper().start()) return std::unexpected(EAGAIN);
  return reaper().start_kept(spec);
}

std::expected<pid_t, int> spawn_reaped(const SpawnSpec& spec) {
  if (!reaper().start()) return std::unexpected(EAGAIN);
  auto pid = spawn(spec);
  if (pid) reaper().add(*pid);
  return pid;
}

}  // namespace linux_spawn

std::expected<void, int> launch_detached(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& working_dir) {
  linux_spawn::SpawnSpec spec;
  spec.program = program;
  spec.args = args;
  spec.working_dir = working_dir;
  auto pid = linux_spawn::spawn_reaped(spec);
  if (!pid) return std::unexpected(pid.error());
  return {};
}

}  // namespace platform
