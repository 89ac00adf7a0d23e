/*
 * Opens a regular file only if it holds between 1 and max_bytes bytes, checking by path first and
 * then again on the open descriptor. The caller gets that descriptor together with the size from
 * the second check.
 */
#include "platform/small_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

#include "platform/unique_fd.h"
#include "platform/linux/no_follow.h"

namespace platform {

std::expected<SmallFile, SmallFileFailure> open_small_regular_file(const std::string& path, std::uint64_t max_bytes,
                                                                   FinalLink link) {
  using enum SmallFileFailure;
  const bool follow = link == FinalLink::follow;
  struct stat before {};
  if ((follow ? stat(path.c_str(), &before) : lstat(path.c_str(), &before)) != 0) return std::unexpected(unreadable);
  if (S_ISLNK(before.st_mode)) return std::unexpected(unreadable);
  // Folders, FIFOs and devices end here, before the open, and share too_large with empty files.
  if (!S_ISREG(before.st_mode)) return std::unexpected(too_large);
  auto size = static_cast<std::uint64_t>(before.st_size);
  if (size == 0 || size > max_bytes) return std::unexpected(too_large);

  const int flags = follow ? linux_open::kRead & ~O_NOFOLLOW : linux_open::kRead;
  UniqueFd file(open(path.c_str(), flags));
  if (!file.valid()) return std::unexpected(unreadable);
  struct stat opened {};
  // A name swapped between the two looks shows another device or inode and is refused.
  if (fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev ||
      opened.st_ino != before.st_ino)
    return std::unexpected(unreadable);
  size = static_cast<std::uint64_t>(opened.st_size);
  if (size == 0 || size > max_bytes) return std::unexpected(too_large);
  return SmallFile{std::move(file), size};
}

}  // namespace platform
