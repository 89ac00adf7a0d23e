/*
 * Opens files for reading and takes stamps of them, either from an open descriptor or by path.
 * Failures come back as errno values. The stamps share one statx mask and one conversion, so those
 * taken by different routes can be compared.
 */
#include "platform/content_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/stat_forms.h"
#include "platform/linux/no_follow.h"

namespace platform {

std::expected<ContentReader, int> ContentReader::open(const std::string& path) {
  const int fd = ::open(path.c_str(), linux_open::kRead);
  if (fd < 0) return std::unexpected(errno);
  return ContentReader(fd);
}

std::expected<ContentReader, int> ContentReader::open_following(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno);
  return ContentReader(fd);
}

std::expected<FileStamp, int> ContentReader::stamp() const {
  struct statx sx;
  // The empty path makes statx describe the open descriptor, so a rename or replacement at the
  // path does not change which file is stamped.
  if (statx(fd_.fd(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, linux_stat::kStampMask, &sx) != 0) return std::unexpected(errno);
  return linux_stat::stamp_of(sx);
}

// May return fewer bytes than asked; zero for a non-empty buffer means end of file.
std::expected<std::size_t, int> ContentReader::read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd_.fd(), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<FileStamp, int> stamp_no_follow(const std::string& path) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, linux_stat::kStampMask, &sx) != 0)
    return std::unexpected(errno);
  return linux_stat::stamp_of(sx);
}

std::expected<FileStamp, int> stamp_following(const std::string& path) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, linux_stat::kStampMask, &sx) != 0) return std::unexpected(errno);
  return linux_stat::stamp_of(sx);
}

}  // namespace platform
