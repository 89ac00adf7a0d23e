#include "platform/content_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/linux/device_id.h"
#include "platform/linux/dirents.h"

namespace platform {

namespace {

constexpr unsigned kStampMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;

FileStamp stamp_of(const struct statx& sx) {
  FileStamp out;
  out.kind = linux_dirents::kind_of_mode(sx.stx_mode);
  out.size = sx.stx_size;
  if (sx.stx_mtime.tv_sec > 0) {
    out.mtime = static_cast<std::uint64_t>(sx.stx_mtime.tv_sec);
    out.mtime_nsec = sx.stx_mtime.tv_nsec;
  }
  if (sx.stx_ctime.tv_sec > 0) {
    out.ctime = static_cast<std::uint64_t>(sx.stx_ctime.tv_sec);
    out.ctime_nsec = sx.stx_ctime.tv_nsec;
  }
  out.device = linux_device::of(sx);
  out.inode = sx.stx_ino;
  return out;
}

}  // namespace

std::expected<ContentReader, int> ContentReader::open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno);
  return ContentReader(fd);
}

std::expected<ContentReader, int> ContentReader::open_following(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::unexpected(errno);
  return ContentReader(fd);
}

std::expected<FileStamp, int> ContentReader::stamp() const {
  struct statx sx;
  if (statx(fd_.fd(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, kStampMask, &sx) != 0) return std::unexpected(errno);
  return stamp_of(sx);
}

std::expected<std::size_t, int> ContentReader::read(std::span<std::byte> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd_.fd(), buffer.data(), buffer.size());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::unexpected(errno);
  }
}

std::expected<FileStamp, int> stamp_no_follow(const std::string& path) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStampMask, &sx) != 0)
    return std::unexpected(errno);
  return stamp_of(sx);
}

std::expected<FileStamp, int> stamp_following(const std::string& path) {
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, kStampMask, &sx) != 0) return std::unexpected(errno);
  return stamp_of(sx);
}

std::expected<FileStamp, int> stamp_of_held(const HeldEntry& entry) {
  struct statx sx;
  if (statx(entry.self.fd(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStampMask, &sx) != 0)
    return std::unexpected(errno);
  return stamp_of(sx);
}

std::expected<FileStamp, int> stamp_at(const OpenDir& dir, const std::string& name) {
  struct statx sx;
  if (statx(dir.fd(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStampMask, &sx) != 0)
    return std::unexpected(errno);
  return stamp_of(sx);
}

}  // namespace platform
