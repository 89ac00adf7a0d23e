// Reading a whole file, and file replacement that never leaves a
// half-written file in place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

// The whole file's bytes, read in one piece when its size is known (files
// under /proc report none and are read until their end). The error is
// os_error_text() of the failing call. Blocking; any thread.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// Writes `bytes` to `temp` (created or truncated), flushes it to disk and
// renames it over `target`. On failure `target` is untouched; the error is
// os_error_text() of the failing call. A temp file left behind stays.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                                              std::string_view bytes);

// Like replace_file, through a new temporary file of its own beside `target`
// ("<target>.tmp.XXXXXX", readable by the owner only), so writers in several
// processes never share one; the temporary file is removed when the
// replacement fails.
std::expected<void, std::string> replace_file_unique(const std::filesystem::path& target, std::string_view bytes);

// An exclusive advisory lock (flock) on the file at `path`, created when
// missing; waits for other holders, in this or another process. Released
// when the object goes away.
class FileLock {
 public:
  static std::expected<FileLock, std::string> acquire(const std::filesystem::path& path);
  FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace platform
