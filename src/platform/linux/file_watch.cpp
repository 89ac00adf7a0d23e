#include "platform/file_watch.h"

#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/env.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// What changes a file's content or replaces it. IN_MODIFY is left out: a
// writer's close after writing says the same once, where each of its writes
// would say it again.
constexpr std::uint32_t kChangeEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ATTRIB;
// As many links as the system follows in one path.
constexpr int kMostHops = 40;

fs::path folder_of(const fs::path& path) { return path.parent_path().empty() ? fs::path(".") : path.parent_path(); }

// The file, then each path its links name on the way, the final one last
// (also when it does not exist yet). Stops where a link cannot be read.
std::vector<fs::path> link_chain(const fs::path& file) {
  std::vector<fs::path> out{file};
  fs::path at = file;
  for (int hop = 0; hop < kMostHops; ++hop) {
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    std::string to(PATH_MAX, '\0');
    const ssize_t got = ::readlink(at.c_str(), to.data(), to.size());
    if (got <= 0 || static_cast<std::size_t>(got) >= to.size()) break;
    to.resize(static_cast<std::size_t>(got));
    const fs::path next(to);
    at = next.is_absolute() ? next : folder_of(at) / next;
    out.push_back(at);
  }
  return out;
}

}  // namespace

std::expected<FileWatch, std::string> FileWatch::open(const fs::path& file) {
  UniqueFd fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  if (!fd.valid()) return std::unexpected(os_error_text(errno));
  FileWatch watch(std::move(fd), file);
  if (auto followed = watch.follow(); !followed) return std::unexpected(followed.error());
  return watch;
}

std::expected<void, std::string> FileWatch::follow() {
  std::map<int, Watched> now;
  bool first = true;
  for (const auto& path : link_chain(file_)) {
    const fs::path folder = folder_of(path);
    const int wd = ::inotify_add_watch(fd_.fd(), folder.c_str(), kChangeEvents | IN_ONLYDIR);
    if (wd < 0) {
      // The file's own folder must be watched; a target's folder that is
      // missing (a dangling link) is looked for again at the next change.
      if (first) return std::unexpected(os_error_text(errno));
      continue;
    }
    first = false;
    auto& entry = now[wd];
    entry.folder = folder;
    entry.names.insert(path.filename().string());
  }
  for (const auto& [wd, entry] : watched_)
    if (!now.contains(wd)) ::inotify_rm_watch(fd_.fd(), wd);
  watched_ = std::move(now);
  return {};
}

std::set<fs::path> FileWatch::folders() const {
  std::set<fs::path> out;
  for (const auto& [wd, entry] : watched_) out.insert(entry.folder);
  return out;
}

bool FileWatch::wait_change(std::stop_token stop, std::chrono::milliseconds step) {
  bool named = false;
  while (!stop.stop_requested()) {
    pollfd p{fd_.fd(), POLLIN, 0};
    const int ready = ::poll(&p, 1, named ? 0 : static_cast<int>(step.count()));
    if (ready < 0 && errno != EINTR) return false;
    if (ready <= 0) {
      if (!named) continue;
      // Every event waiting is taken; a link on the way may point elsewhere now.
      (void)follow();
      return true;
    }
    alignas(inotify_event) char buf[16 * 1024];
    const ssize_t got = ::read(fd_.fd(), buf, sizeof buf);
    if (got < 0 && errno != EAGAIN && errno != EINTR) return false;
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      // The queue ran over: some event may have named the file.
      if (event->mask & IN_Q_OVERFLOW) named = true;
      if (event->len > 0) {
        auto it = watched_.find(event->wd);
        if (it != watched_.end() && it->second.names.contains(event->name)) named = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return false;
}

}  // namespace platform
