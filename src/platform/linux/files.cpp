#include "platform/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/linux/fd_lock.h"
#include "platform/linux/no_follow.h"

namespace platform {

namespace {

// Up to `max_bytes` bytes of the regular file at `path`; `overlong` tells
// whether it holds more.
// O_NONBLOCK: opening a FIFO without a writer, or a device that waits for
// a carrier, returns at once and is refused below.
// Where a final link is to be followed (the caller named it so).
constexpr int kReadFlags = linux_open::kRead & ~O_NOFOLLOW;

// Reads the file open as `fd`, which it closes.
std::expected<std::string, std::string> read_regular_fd(int fd, std::size_t max_bytes, bool& overlong) {
  overlong = false;
  if (fd < 0) return std::unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return std::unexpected(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // A folder keeps the system's own word for it.
    if (S_ISDIR(st.st_mode)) return std::unexpected(os_error_text(EISDIR));
    return std::unexpected(std::string(kNotRegularFile));
  }
  const std::size_t known = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // One byte more than wanted shows whether the file goes on; the known size
  // plus one shows its end on the first read.
  const std::size_t limit = max_bytes == SIZE_MAX ? max_bytes : max_bytes + 1;
  std::string text(std::min(limit, known + 1 < 4096 ? 4096 : known + 1), '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == text.size()) {
      if (text.size() == limit) break;
      text.resize(text.size() > limit / 2 ? limit : text.size() * 2);
    }
    ssize_t n = ::read(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return std::unexpected(os_error_text(err));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (used > max_bytes) {
    overlong = true;
    used = max_bytes;
  }
  text.resize(used);
  return text;
}

std::expected<std::string, std::string> read_regular(const std::filesystem::path& path, std::size_t max_bytes,
                                                     bool& overlong) {
  return read_regular_fd(::open(path.c_str(), kReadFlags), max_bytes, overlong);
}

}  // namespace

std::expected<std::string, std::string> read_file_at(const OpenDir& dir, const std::string& name, std::size_t max_bytes) {
  bool overlong = false;
  auto text = read_regular_fd(::openat(dir.fd(), name.c_str(), linux_open::kRead), max_bytes, overlong);
  if (text && overlong) return std::unexpected(fmt::format(fmt::runtime(kFileTooLarge), max_bytes));
  return text;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  bool overlong = false;
  auto text = read_regular(path, max_bytes, overlong);
  if (text && overlong) return std::unexpected(fmt::format(fmt::runtime(kFileTooLarge), max_bytes));
  return text;
}

std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t max_bytes) {
  bool overlong = false;
  return read_regular(path, max_bytes, overlong);
}

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // No progress on a non-empty write would loop for ever: call it an I/O error.
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

std::expected<void, std::string> write_and_rename(int fd, const std::filesystem::path& target,
                                                  const std::filesystem::path& temp, std::string_view bytes) {
  if (int err = write_all(fd, bytes)) {
    ::close(fd);
    return std::unexpected(os_error_text(err));
  }
  int sync_err = ::fsync(fd) == 0 ? 0 : errno;
  int close_err = ::close(fd) == 0 ? 0 : errno;
  if (sync_err || close_err) return std::unexpected(os_error_text(sync_err ? sync_err : close_err));
  if (std::rename(temp.c_str(), target.c_str()) != 0) return std::unexpected(os_error_text(errno));
  return {};
}

}  // namespace

std::expected<void, std::string> replace_file_unique(const std::filesystem::path& target, std::string_view bytes) {
  std::string name = target.native() + std::string(kUniqueTempInfix) + "XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  auto done = write_and_rename(fd, target, name, bytes);
  if (!done) ::unlink(name.c_str());
  return done;
}

// The kernel's own limit on the links met while resolving one path.
constexpr int kMostLinkHops = 40;

std::expected<std::filesystem::path, int> link_target(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int hops = 0; hops <= kMostLinkHops; ++hops) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOENT) return at;
      return std::unexpected(errno);
    }
    if (!S_ISLNK(info.st_mode)) return at;
    std::string to(PATH_MAX, '\0');
    const ssize_t got = ::readlink(at.c_str(), to.data(), to.size());
    if (got < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(got) >= to.size()) return std::unexpected(ENAMETOOLONG);
    to.resize(static_cast<std::size_t>(got));
    const std::filesystem::path next(to);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return std::unexpected(ELOOP);
}

namespace {

// The signal that ends a lock wait at its time-out: handled (doing nothing)
// without SA_RESTART, so the waiting flock returns EINTR. Sent by a timer to
// the one waiting thread only.
int lock_alarm_signal() {
  static const int signo = [] {
    const int chosen = SIGRTMIN + 5;
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(chosen, &action, nullptr);
    return chosen;
  }();
  return signo;
}

// A timer that interrupts the calling thread's blocking calls once `after`
// has passed (and then every few milliseconds, should the signal come just
// before the call blocks). Deleted with the object.
class WaitAlarm {
 public:
  explicit WaitAlarm(std::chrono::milliseconds after) {
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = lock_alarm_signal();
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    armed_ = true;
    constexpr long kRepeatNs = 5'000'000;
    itimerspec when {};
    when.it_value.tv_sec = after.count() / 1000;
    when.it_value.tv_nsec = (after.count() % 1000) * 1'000'000 + 1;
    when.it_interval.tv_nsec = kRepeatNs;
    ::timer_settime(timer_, 0, &when, nullptr);
  }
  ~WaitAlarm() {
    if (armed_) ::timer_delete(timer_);
  }
  WaitAlarm(const WaitAlarm&) = delete;
  WaitAlarm& operator=(const WaitAlarm&) = delete;
  bool armed() const { return armed_; }

 private:
  timer_t timer_ {};
  bool armed_ = false;
};

// flock has no time-out of its own: a blocking wait (the kernel hands the
// lock to waiters in turn, which polling would not get) that a timer
// interrupts when the time is up. Gives the errno of the failure, 0 once
// locked. `deadline` is `wait` from before the file was opened.
int wait_for_lock(int fd, std::chrono::milliseconds wait, std::chrono::steady_clock::time_point deadline) {
  WaitAlarm alarm(wait);
  int err = alarm.armed() ? 0 : errno;
  while (alarm.armed() && ::flock(fd, LOCK_EX) != 0) {
    err = errno;
    if (err != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      err = EWOULDBLOCK;
      break;
    }
    err = 0;
  }
  return err;
}

}  // namespace

namespace linux_lock {

int lock_fd(int fd, std::chrono::milliseconds wait, std::chrono::steady_clock::time_point deadline) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
  if (wait.count() == 0) return errno;
  if (wait != FileLock::kWaitForever) return wait_for_lock(fd, wait, deadline);
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

}  // namespace linux_lock

std::expected<FileLock, int> FileLock::take(const std::filesystem::path& path, std::chrono::milliseconds wait,
                                            unsigned mode) {
  const auto deadline =
      wait == kWaitForever ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + wait;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd.valid()) return std::unexpected(errno);
  if (int err = linux_lock::lock_fd(fd.fd(), wait, deadline); err != 0) return std::unexpected(err);
  return FileLock(std::move(fd));
}

std::expected<FileLock, std::string> FileLock::acquire(const std::filesystem::path& path,
                                                      std::chrono::milliseconds wait) {
  constexpr unsigned kSharedFileMode = 0644;
  auto held = take(path, wait, kSharedFileMode);
  if (!held) return std::unexpected(os_error_text(held.error()));
  return std::move(*held);
}

}  // namespace platform
