// Reading a whole file, and file replacement that never leaves a
// half-written file in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "platform/held_path.h"
#include "platform/unique_fd.h"

namespace platform {

// Most bytes any whole-file reader takes: far beyond every file the program
// reads whole (settings, the registry stand-in, package and desktop lists,
// /proc and sysfs texts), far below what exhausts memory.
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{64} << 20;

// Refusals of read_file, besides os_error_text() of a failing call.
inline constexpr std::string_view kNotRegularFile = "not a regular file";
inline constexpr std::string_view kFileTooLarge = "file larger than the limit of {} bytes";

// The whole file's bytes. The path may be a link; what it opens must be a
// regular file: it is opened without blocking (a FIFO without a writer does
// not hold the caller) and checked on the descriptor, so a FIFO, device or
// socket is refused with kNotRegularFile (a folder with os_error_text(EISDIR)).
// Files under /proc report no size and are read until their end. A file of
// more than `max_bytes` bytes, however it reports its size, is refused with
// kFileTooLarge (the limit filled in). Blocking; any thread.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  std::size_t max_bytes = kMaxWholeFileBytes);

// Like read_file, for the entry `name` of the open folder `dir`; a final
// link is refused (O_NOFOLLOW) instead of followed.
std::expected<std::string, std::string> read_file_at(const OpenDir& dir, const std::string& name,
                                                     std::size_t max_bytes = kMaxWholeFileBytes);

// Like read_file, but a longer file gives its first `max_bytes` bytes
// instead of a refusal: for probing the head of a program file.
std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t max_bytes);

// Writes all of `bytes` to the open descriptor `fd`, going on after a short
// write or an interrupted call. Gives 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes);

// What replace_file_unique puts between the target's name and the six
// letters or digits of its temporary file: a shape of the program's own, so
// a writer that cleans up after itself never takes a user's file (such as
// "settings.json.tmp.backup") for one of its temporaries.
inline constexpr std::string_view kUniqueTempInfix = ".vt-tmp-";

// Writes `bytes` to a new temporary file of its own beside `target`
// ("<target>.vt-tmp-XXXXXX", readable by the owner only, made with O_EXCL and
// O_NOFOLLOW, so nothing already there is ever opened), flushes it to disk
// and renames it over `target`, so writers in several processes never share
// one; on failure `target` is untouched, the error is os_error_text() of the
// failing call and the temporary file is removed. The program's atomic file
// writer.
std::expected<void, std::string> replace_file_unique(const std::filesystem::path& target, std::string_view bytes);

// The file a write to `path` is meant for: `path` itself, or, when it is a
// symbolic link (a settings file kept in a folder of the user's own, linked
// into place), the file at the end of its links, each read with readlink
// and taken relative to the folder of the link that names it. Writing there
// (replace_file_unique) keeps the links. A target that does not exist yet
// is given as it is named; a chain longer than the system's limit fails
// with ELOOP, a link that cannot be read with its errno.
std::expected<std::filesystem::path, int> link_target(const std::filesystem::path& path);

// An exclusive advisory lock (flock) on the file at `path`, created when
// missing. The settings, the registry file and the single-instance lock all
// take theirs here; its flock is the program's one (the Trash's lock on its
// folder waits the same way). Released when the object goes
// away, unless kept for the life of the process.
class FileLock {
 public:
  // Waits for other holders, in this or another process, at most `wait`
  // (another process may hold it for ever), then gives up with
  // os_error_text(EWOULDBLOCK). A new file is made with mode 0644.
  static std::expected<FileLock, std::string> acquire(const std::filesystem::path& path,
                                                      std::chrono::milliseconds wait);

  // Waits as long as another holder keeps the lock.
  static constexpr std::chrono::milliseconds kWaitForever = std::chrono::milliseconds::max();
  // The same with the permissions of a new file given and the failure as
  // an errno: EWOULDBLOCK when another holder kept the lock for `wait`;
  // `wait` 0 tries once without waiting.
  static std::expected<FileLock, int> take(const std::filesystem::path& path, std::chrono::milliseconds wait,
                                           unsigned mode);

  // Holds the lock until the process ends: the descriptor is never closed.
  void keep_until_exit() && { fd_.release(); }

 private:
  explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;  // closing the last descriptor releases the lock
};

}  // namespace platform
