#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/env.h"

namespace platform {

namespace {

// What changes a file's content or replaces it. IN_MODIFY is left out: a
// writer's close after writing says the same once, where each of its writes
// would say it again.
constexpr std::uint32_t kChangeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;

}  // namespace

std::expected<FileWatch, std::string> FileWatch::open(const std::filesystem::path& file) {
  UniqueFd fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!fd.valid()) return std::unexpected(os_error_text(errno));
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  if (::inotify_add_watch(fd.fd(), folder.c_str(), kChangeEvents | IN_ONLYDIR) < 0)
    return std::unexpected(os_error_text(errno));
  return FileWatch(std::move(fd), file.filename().string());
}

bool FileWatch::wait_change(std::stop_token stop, std::chrono::milliseconds step) {
  bool named = false;
  while (!stop.stop_requested()) {
    pollfd p{fd_.fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, named ? 0 : static_cast<int>(step.count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      if (named) return true;  // every event waiting is taken
      continue;
    }
    alignas(inotify_event) char buf[16 * 1024];
    const ssize_t got = ::read(fd_.fd(), buf, sizeof buf);
    if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      // The queue ran over: some event may have named the file.
      if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && name_ == event->name)) named = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

}  // namespace platform
