// Word that a file may have changed, from the kernel (inotify on its
// folder): written, closed after writing, moved in or out, created,
// removed. Another process's save, a hand edit in place or by rename.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <stop_token>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

class FileWatch {
 public:
  // Watches the folder of `file` for events that name the file. A file that
  // is a symbolic link is watched where each link on the way names the next
  // and where the final file lives, so an edit of the target (in place, by
  // a rename beside it, or through the link) is told too. Error:
  // os_error_text of the failing call (no such folder, the user's limit of
  // watches reached).
  static std::expected<FileWatch, std::string> open(const std::filesystem::path& file);

  // Waits until an event names the file (or a link on its way, or its
  // target), then takes every event waiting (a burst of writes is one
  // change) and follows the links again, which may point elsewhere now;
  // gives true then. Gives false once `stop` is requested (looked at every
  // `step`) or the watch fails. Blocking; the thread that owns the watch.
  bool wait_change(std::stop_token stop, std::chrono::milliseconds step = std::chrono::milliseconds(100));

  // The folders watched now, for the log and the tests.
  std::set<std::filesystem::path> folders() const;

 private:
  FileWatch(UniqueFd fd, std::filesystem::path file) : fd_(std::move(fd)), file_(std::move(file)) {}
  // Watches the folders of the file's links and of its target as they are
  // now, and lets go of those no longer on the way. A folder that cannot be
  // watched is left out, except the file's own (an error).
  std::expected<void, std::string> follow();
  UniqueFd fd_;
  std::filesystem::path file_;
  struct Watched {
    std::filesystem::path folder;
    std::set<std::string> names;  // the names in that folder on the file's way
  };
  std::map<int, Watched> watched_;  // by watch descriptor
};

}  // namespace platform
