// Holds the first opening of one file or folder until release(), as a
// stalled volume (a network home, a disk that spins up) holds every read:
// fanotify permission events, which need the right to administer the
// system. Every later opening goes through at once.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace testsupport {

class OpenGate {
 public:
  // Watches `path`; refused() tells when this machine does not allow it.
  explicit OpenGate(const std::filesystem::path& path) {
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (fd_ < 0 || ::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
      refused_ = errno;
      return;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~OpenGate() {
    release();
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  OpenGate(const OpenGate&) = delete;
  OpenGate& operator=(const OpenGate&) = delete;

  int refused() const { return refused_; }
  // Whether an opening is being held now.
  bool holding() const { return holding_.load(); }
  // Waits (a bounded time) until an opening is held; gives whether one is.
  bool wait_held(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, limit, [this] { return holding_.load(); });
  }
  void release() {
    std::lock_guard hold(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  void serve() {
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      alignas(fanotify_event_metadata) char buf[4096];
      const ssize_t got = ::read(fd_, buf, sizeof buf);
      if (got <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buf);
      for (ssize_t left = got; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
        if (!held_once_) {
          held_once_ = true;
          std::unique_lock hold(mutex_);
          holding_.store(true);
          changed_.notify_all();
          changed_.wait(hold, [this] { return released_; });
          holding_.store(false);
        }
        fanotify_response answer{event->fd, FAN_ALLOW};
        (void)::write(fd_, &answer, sizeof answer);
        ::close(event->fd);
      }
    }
  }

  int fd_ = -1;
  int refused_ = 0;
  bool held_once_ = false;
  bool released_ = false;
  std::atomic<bool> holding_{false};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace testsupport
