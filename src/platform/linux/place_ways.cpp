#include "platform/place_ways.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

// The mount's id that the kernel never gives another mount (Linux 6.8 and
// later); Debian 12's headers predate it. An older kernel leaves it out of
// the answer's mask.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace platform {
namespace {

const std::string kFile = std::string(kProbePrefix) + "f";
const std::string kMoved = std::string(kProbePrefix) + "m";
const std::string kLink = std::string(kProbePrefix) + "l";
const std::string kFolder = std::string(kProbePrefix) + "d";
const std::string kHolder = std::string(kProbePrefix) + "h";
const std::string kOver = std::string(kProbePrefix) + "o";

bool try_flag(int dir) {
  if (::renameat2(dir, kFile.c_str(), dir, kMoved.c_str(), RENAME_NOREPLACE) != 0) return false;
  (void)::renameat(dir, kMoved.c_str(), dir, kFile.c_str());
  return true;
}

bool try_link(int dir) {
  if (::linkat(dir, kFile.c_str(), dir, kLink.c_str(), 0) != 0) return false;
  (void)::unlinkat(dir, kLink.c_str(), 0);
  return true;
}

// kFile renamed over an empty file made for it, and back.
bool try_file_over(int dir) {
  const int fd = ::openat(dir, kOver.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  if (::renameat(dir, kFile.c_str(), dir, kOver.c_str()) != 0) {
    (void)::unlinkat(dir, kOver.c_str(), 0);
    return false;
  }
  (void)::renameat(dir, kOver.c_str(), dir, kFile.c_str());
  return true;
}

bool try_placeholder(int dir) {
  if (::mkdirat(dir, kFolder.c_str(), 0700) != 0) return false;
  bool ok = false;
  if (::mkdirat(dir, kHolder.c_str(), 0700) == 0) {
    ok = ::renameat(dir, kFolder.c_str(), dir, kHolder.c_str()) == 0;
    (void)::unlinkat(dir, kHolder.c_str(), AT_REMOVEDIR);
  }
  (void)::unlinkat(dir, kFolder.c_str(), AT_REMOVEDIR);
  return ok;
}

}  // namespace

PlaceWays probe_place_ways(const OpenDir& own) {
  PlaceWays ways;
  const int dir = own.fd();
  const int fd = ::openat(dir, kFile.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    ::close(fd);
    ways.noreplace = try_flag(dir);
    ways.links = try_link(dir);
    ways.files_over = try_file_over(dir);
    (void)::unlinkat(dir, kFile.c_str(), 0);
  }
  ways.placeholder = try_placeholder(dir);
  return ways;
}

std::expected<VolumeKey, int> volume_key(const OpenDir& dir) {
  struct statx sx {};
  // The old mount id and the device number of a FUSE or other anonymous
  // volume are given again to the next mount: only the unique id tells one
  // mount from another mounted later at the same place.
  if (::statx(dir.fd(), "", AT_EMPTY_PATH, STATX_MNT_ID_UNIQUE, &sx) != 0) return std::unexpected(errno);
  if (!(sx.stx_mask & STATX_MNT_ID_UNIQUE)) return std::unexpected(ENOTSUP);
  struct statfs fs {};
  if (::fstatfs(dir.fd(), &fs) != 0) return std::unexpected(errno);
  VolumeKey key;
  key.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  key.mount = sx.stx_mnt_id;
  key.type = static_cast<std::uint64_t>(fs.f_type);
  std::memcpy(&key.id, &fs.f_fsid, sizeof key.id < sizeof fs.f_fsid ? sizeof key.id : sizeof fs.f_fsid);
  return key;
}

}  // namespace platform
