#include "platform/dir_walk.h"

#include "platform/linux/dirents.h"
#include "platform/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace platform {

namespace {

constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

RawKind kind_of_mode(unsigned mode) {
  if (S_ISDIR(mode)) return RawKind::directory;
  if (S_ISLNK(mode)) return RawKind::link;
  if (S_ISREG(mode)) return RawKind::file;
  return RawKind::other;
}

// Type and size of one entry; false when its metadata cannot be read.
bool stat_entry(int dir_fd, const char* name, RawEntry& entry) {
  struct statx sx;
  if (statx(dir_fd, name, kStatFlags, STATX_TYPE | STATX_SIZE, &sx) != 0) return false;
  entry.kind = kind_of_mode(sx.stx_mode);
  entry.size = entry.kind == RawKind::directory || entry.kind == RawKind::link ? 0 : sx.stx_size;
  return true;
}

// Fills `entry` from the kernel record; sizes only where they count.
bool describe(int dir_fd, const linux_dirents::KernelDirent& record, RawEntry& entry) {
  switch (record.d_type) {
    case DT_DIR: entry.kind = RawKind::directory; return true;
    case DT_LNK: entry.kind = RawKind::link; return true;
    case DT_UNKNOWN: return stat_entry(dir_fd, record.d_name, entry);
    default:
      entry.kind = record.d_type == DT_REG ? RawKind::file : RawKind::other;
      // A file that vanished since the listing still counts, with no bytes.
      if (!stat_entry(dir_fd, record.d_name, entry)) entry.size = 0;
      return true;
  }
}

}  // namespace

OpenDir& OpenDir::operator=(OpenDir&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

OpenDir::~OpenDir() {
  if (fd_ >= 0) close(fd_);
}

std::expected<OpenDir, int> open_dir(const std::string& path, bool follow_link) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (follow_link ? 0 : O_NOFOLLOW);
  int fd = open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(errno);
  return OpenDir(fd);
}

std::expected<DirFacts, int> dir_facts(const OpenDir& dir) {
  auto facts = mount_facts_at(dir.fd(), "");
  if (!facts) return std::unexpected(facts.error());
  return DirFacts{facts->device, facts->mount_root};
}

int read_dir_entries(const OpenDir& dir, const std::function<bool(const RawEntry&)>& each) {
  return linux_dirents::for_each_entry(dir.fd(), [&](const linux_dirents::KernelDirent& record) {
    RawEntry entry;
    entry.name = record.d_name;
    if (!describe(dir.fd(), record, entry)) return true;
    return each(entry);
  });
}

}  // namespace platform
