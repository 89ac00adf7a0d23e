// Word that a file may have changed, from the kernel (inotify on its
// folder): written, closed after writing, moved in or out, created,
// removed. Another process's save, a hand edit in place or by rename.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

class FileWatch {
 public:
  // Watches the folder of `file` for events that name the file. Error:
  // os_error_text of the failing call (no such folder, the user's limit of
  // watches reached).
  static std::expected<FileWatch, std::string> open(const std::filesystem::path& file);

  // Waits until an event names the file, then takes every event waiting
  // (a burst of writes is one change); gives true then. Gives false once
  // `stop` is requested (looked at every `step`) or the watch fails.
  // Blocking; the thread that owns the watch.
  bool wait_change(std::stop_token stop, std::chrono::milliseconds step = std::chrono::milliseconds(100));

 private:
  FileWatch(UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}
  UniqueFd fd_;
  std::string name_;  // the file's name in its folder
};

}  // namespace platform
