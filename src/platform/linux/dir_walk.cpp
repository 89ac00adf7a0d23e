#include "platform/dir_walk.h"

#include "platform/linux/dirents.h"
#include "platform/env.h"
#include "platform/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <fmt/format.h>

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
bool describe(int dir_fd, const linux_dirents::KernelDirent& record, EntryDetail detail, RawEntry& entry) {
  switch (record.d_type) {
    case DT_DIR: entry.kind = RawKind::directory; return true;
    case DT_LNK: entry.kind = RawKind::link; return true;
    case DT_UNKNOWN: return stat_entry(dir_fd, record.d_name, entry);
    default:
      entry.kind = record.d_type == DT_REG ? RawKind::file : RawKind::other;
      if (detail == EntryDetail::names) return true;
      // A file that vanished since the listing still counts, with no bytes.
      if (!stat_entry(dir_fd, record.d_name, entry)) entry.size = 0;
      return true;
  }
}

}  // namespace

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

int read_dir_entries(const OpenDir& dir, const std::function<bool(const RawEntry&)>& each, EntryDetail detail) {
  return linux_dirents::for_each_entry(dir.fd(), [&](const linux_dirents::KernelDirent& record) {
    RawEntry entry;
    entry.name = record.d_name;
    if (!describe(dir.fd(), record, detail, entry)) return true;
    return each(entry);
  });
}

std::expected<std::vector<std::string>, std::string> entry_names(const std::string& path, bool follow_link) {
  auto dir = open_dir(path, follow_link);
  if (!dir) return std::unexpected(fmt::format("{}: {}", kOpenCall, os_error_text(dir.error())));
  std::vector<std::string> names;
  const int err = read_dir_entries(
      *dir,
      [&](const RawEntry& entry) {
        names.emplace_back(entry.name);
        return true;
      },
      EntryDetail::names);
  if (err != 0) return std::unexpected(fmt::format("{}: {}", kReadCall, os_error_text(err)));
  return names;
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
// The longest piece of a relative path opened in one call: well inside the
// kernel's limit of 4096 bytes.
constexpr std::size_t kPieceBytes = 2048;

// One piece (one or more components) below `at`, no link or mount on the way
// unless `rules` allow them: a link gives ELOOP, the last component included.
// Where the kernel has no openat2, one component at a time (O_NOFOLLOW
// unless links are followed); a mount on the way is then left to the
// caller's mount test.
int open_piece(int at, const std::string& piece, BelowRules rules) {
  open_how how{};
  how.flags = kFolderFlags & ~O_NOFOLLOW;  // O_NOFOLLOW would turn a final link into ENOTDIR
  how.resolve = RESOLVE_NO_MAGICLINKS | (rules.follow_links ? 0 : RESOLVE_NO_SYMLINKS) |
                (rules.cross_mounts ? 0 : RESOLVE_NO_XDEV);
  long fd = ::syscall(SYS_openat2, at, piece.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  const int flags = rules.follow_links ? kFolderFlags & ~O_NOFOLLOW : kFolderFlags;
  int cur = ::dup(at);
  for (std::size_t i = 0; cur >= 0 && i < piece.size();) {
    std::size_t slash = piece.find('/', i);
    if (slash == std::string::npos) slash = piece.size();
    const std::string part = piece.substr(i, slash - i);
    i = slash + 1;
    if (part.empty()) continue;
    int next = ::openat(cur, part.c_str(), flags);
    const int err = errno;
    ::close(cur);
    cur = next;
    if (cur < 0) errno = err;
  }
  return cur;
}

}  // namespace

std::expected<OpenDir, int> open_below_fd(int top_fd, std::string_view rel, BelowRules rules) {
  if (rel.empty()) {
    int fd = ::fcntl(top_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(errno);
    return OpenDir(fd);
  }
  OpenDir at;
  std::size_t start = 0;
  while (start < rel.size()) {
    std::size_t end = rel.size();
    if (end - start > kPieceBytes) {
      end = rel.rfind('/', start + kPieceBytes);
      if (end == std::string_view::npos || end <= start) end = rel.size();
    }
    const int fd = open_piece(at.fd() >= 0 ? at.fd() : top_fd, std::string(rel.substr(start, end - start)), rules);
    if (fd < 0) return std::unexpected(errno);
    at = OpenDir(fd);
    start = end + 1;
  }
  return at;
}

std::expected<OpenDir, int> open_below(const OpenDir& top, std::string_view rel, BelowRules rules) {
  return open_below_fd(top.fd(), rel, rules);
}

}  // namespace platform
