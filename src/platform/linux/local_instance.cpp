#include "platform/local_instance.h"

#include <exception>

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <condition_variable>
#include <mutex>

#include "platform/detached_thread.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/unique_fd.h"

namespace platform {

namespace {

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.size() >= sizeof(addr.sun_path)) return std::unexpected("socket path too long: " + text);
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return addr;
}

constexpr int kPeerTimeoutSecs = 2;

void set_timeouts(int fd, int secs) {
  timeval limit{secs, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// The first line a peer sends, within the time-out: a peer that sends
// nothing, or no line feed, ends its message by closing or by running out of time.
std::string read_line(int fd) {
  set_timeouts(fd, kPeerTimeoutSecs);
  std::string line;
  char c = 0;
  while (line.size() < 4096 && ::read(fd, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

using LineHandler = std::function<void(std::string)>;

// Reads one connection and hands its line on; owns and closes `peer`.
void serve_peer(int peer, const LineHandler& on_line) {
  std::string line = read_line(peer);
  ::close(peer);
  // One bad line must not end the listener (nor the process).
  try {
    on_line(std::move(line));
  } catch (const std::exception& e) {
    spdlog::error("single-instance socket: handler threw: {}", e.what());
  } catch (...) {
    spdlog::error("single-instance socket: handler threw a non-standard exception");
  }
}

constexpr const char* kListenerName = "vt-instance";
constexpr const char* kPeerName = "vt-instance-in";
constexpr std::size_t kListenerStack = 256 * 1024;
constexpr std::size_t kPeerStack = 512 * 1024;

// The listening socket and its threads: the accepting one and one per
// connection being read. Shared by them and by the stop at the end of the
// program, which shuts the socket (ending the accept) and waits until every
// one of them is done; a connection takes at most the peer time-out.
class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(UniqueFd fd, LineHandler on_line) : fd_(std::move(fd)), on_line_(std::move(on_line)) {}
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  void accept_all() {
    while (accept_one()) {
    }
    {
      std::lock_guard lock(mutex_);
      fd_.reset();
    }
    finish();
  }

  void stop() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    if (fd_.valid()) ::shutdown(fd_.fd(), SHUT_RDWR);
    done_.wait(lock, [this] { return running_ == 0; });
  }

 private:
  // Takes one connection; false once the socket is shut or broken.
  bool accept_one() {
    int peer = ::accept4(fd_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      if (errno == EINTR || errno == ECONNABORTED) return true;
      if ((errno == EMFILE || errno == ENFILE) && !stopping()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // wait for descriptors to free up
        return true;
      }
      return false;
    }
    if (stopping()) {
      ::close(peer);
      return false;
    }
    {
      std::lock_guard lock(mutex_);
      ++running_;
    }
    // Each connection is read on a thread of its own, so a silent peer
    // holds up no later one; without a thread it is read here, bounded by
    // the time-out.
    auto read_peer = [self = shared_from_this(), peer] {
      serve_peer(peer, self->on_line_);
      self->finish();
    };
    if (!spawn_detached_thread(kPeerName, kPeerStack, read_peer)) read_peer();
    return true;
  }

  bool stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }

  void finish() {
    std::lock_guard lock(mutex_);
    --running_;
    done_.notify_all();
  }

  UniqueFd fd_;
  LineHandler on_line_;
  std::mutex mutex_;
  std::condition_variable done_;
  int running_ = 1;  // the accepting thread, then one per connection
  bool stopping_ = false;
};

}  // namespace

std::expected<bool, std::string> try_hold_lock_file(const std::filesystem::path& path) {
  constexpr unsigned kOwnerOnly = 0600;
  auto held = FileLock::take(path, std::chrono::milliseconds(0), kOwnerOnly);
  if (held) {
    std::move(*held).keep_until_exit();  // the lock lives with the process
    return true;
  }
  if (held.error() == EWOULDBLOCK) return false;
  return std::unexpected(path.string() + ": " + os_error_text(held.error()));
}

std::expected<void, std::string> serve_local_socket(const std::filesystem::path& path,
                                                    std::function<void(std::string)> on_line) {
  auto addr = socket_address(path);
  if (!addr) return std::unexpected(addr.error());
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return std::unexpected(os_error_text(errno));
  ::unlink(path.c_str());  // left by an instance that died; we hold the lock now
  if (::bind(fd.fd(), reinterpret_cast<sockaddr*>(&*addr), sizeof(*addr)) != 0 || ::listen(fd.fd(), 4) != 0) {
    const int err = errno;
    return std::unexpected(path.string() + ": " + os_error_text(err));
  }
  auto listener = std::make_shared<Listener>(std::move(fd), std::move(on_line));
  // When no thread starts, the listener and its socket go with this scope.
  if (auto started = spawn_detached_thread(kListenerName, kListenerStack, [listener] { listener->accept_all(); });
      !started) {
    return std::unexpected("cannot start the listener: " + started.error());
  }
  // At the end of the program the listener stops taking connections and
  // those being read are finished first.
  stop_at_leave([listener] { listener->stop(); });
  return {};
}

std::expected<void, std::string> send_local_socket(const std::filesystem::path& path, std::string_view line) {
  auto addr = socket_address(path);
  if (!addr) return std::unexpected(addr.error());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(os_error_text(errno));
  std::string text = std::string(line) + "\n";
  // A listener that does not take the connection or the line in time is
  // given up on.
  set_timeouts(fd, kPeerTimeoutSecs);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&*addr), sizeof(*addr)) == 0 &&
            ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  int err = errno;
  ::close(fd);
  if (!ok) return std::unexpected(path.string() + ": " + os_error_text(err));
  return {};
}

}  // namespace platform
