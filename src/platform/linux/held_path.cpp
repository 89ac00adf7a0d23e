/*
 * Opens folders and entries once and then works through the descriptors, so later steps need not
 * look up the whole path again. An absolute path is checked as text, then opened with no link
 * followed; reach_entry opens the parent this way and passes it to hold_entry, which opens the
 * entry itself and records its identity and mount. Functions taking a folder and a name act on
 * that name in the open folder. Failures come back as errno values, or as false or a fallback
 * value from the plain tests.
 */
#include "platform/held_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/linux/dirents.h"
#include "platform/linux/no_follow.h"
#include "platform/linux/stat_forms.h"

namespace platform {
namespace {

// Bounds the climb in folder_chain, which holds one more identity per level.
constexpr int kMaxChain = 4096;
// The longest piece of a relative path opened in one call: well inside the
// kernel's limit of 4096 bytes.
constexpr std::size_t kPieceBytes = 2048;

// Takes "/a//b/" but refuses "a/b", "/a/../b" and the empty path. A NUL is refused because the
// system calls take C strings and would see only the part before it.
bool well_formed(std::string_view path) {
  if (!path.starts_with('/')) return false;
  std::size_t i = 1;
  while (i < path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(i, slash - i);
    if (part == "." || part == "..") return false;
    i = slash + 1;
  }
  return path.find('\0') == std::string_view::npos;
}

// Why `name` in `dir` could not be opened as a folder: O_NOFOLLOW on a link
// gives ELOOP or ENOTDIR depending on the kernel; a link is named ELOOP and
// anything else that is not a folder ENOTDIR.
int not_folder_error(int dir, const char* name, int err) {
  if (err != ENOTDIR && err != ELOOP) return err;
  struct stat st {};
  // This looks at the name a second time, after the failed open; if that fails too, the first
  // error stands.
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return err;
  return S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
}

// openat2 with no link followed anywhere; per component where the kernel has no openat2.
int open_no_links(const std::string& path) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  // Only ENOSYS leads to the walk below; any other failure, ELOOP for a link included, is the
  // answer, with errno left set for the caller.
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  int cur = ::open("/", linux_open::kFolder);
  std::size_t i = 1;
  while (cur >= 0 && i < path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(i, slash - i);
    i = slash + 1;
    if (part.empty()) continue;
    int next = ::openat(cur, part.c_str(), linux_open::kFolder);
    // The reason is worked out before the close, while `cur` is still open to look in and errno is
    // still that of openat. It is put back into errno afterwards, since the calls between may
    // change it.
    int err = next < 0 ? not_folder_error(cur, part.c_str(), errno) : 0;
    ::close(cur);
    if (next < 0) errno = err;
    cur = next;
  }
  return cur;
}

// One piece (one or more components) below `at`, no link or mount on the way
// unless `rules` allow them: a link gives ELOOP, the last component included.
// Where the kernel has no openat2, one component at a time (O_NOFOLLOW
// unless links are followed); a mount on the way is then left to the
// caller's mount test.
int open_piece(int at, const std::string& piece, BelowRules rules) {
  open_how how{};
  how.flags = linux_open::kFolder & ~O_NOFOLLOW;  // O_NOFOLLOW would turn a final link into ENOTDIR
  how.resolve = RESOLVE_NO_MAGICLINKS | (rules.follow_links ? 0 : RESOLVE_NO_SYMLINKS) |
                (rules.cross_mounts ? 0 : RESOLVE_NO_XDEV);
  long fd = ::syscall(SYS_openat2, at, piece.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  const int flags = rules.follow_links ? linux_open::kFolder & ~O_NOFOLLOW : linux_open::kFolder;
  // The walk closes each folder once the next is open, so it starts on a duplicate and leaves the
  // caller's `at` open.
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

// A second descriptor of the folder open as `fd`.
std::expected<OpenDir, int> dup_fd(int fd) {
  // The copy shares its read position with `fd`: listing or rewinding through one moves the other
  // too.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(errno);
  return OpenDir(copy);
}

}  // namespace

std::expected<OpenDir, int> open_dir(const std::string& path, bool follow_link) {
  // `follow_link` decides about the last component only; links earlier in the path are followed
  // either way.
  const int flags = (follow_link ? linux_open::kFolder & ~O_NOFOLLOW : linux_open::kFolder) | O_NOCTTY;
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(errno);
  return OpenDir(fd);
}

std::expected<OpenDir, int> open_below_fd(int top_fd, std::string_view rel, BelowRules rules) {
  if (rel.empty()) return dup_fd(top_fd);
  OpenDir at;
  std::size_t start = 0;
  while (start < rel.size()) {
    std::size_t end = rel.size();
    if (end - start > kPieceBytes) {
      // Cuts at the last "/" no further than 2048 bytes on. With slashes at 2000 and 2100, the
      // first piece is bytes 0 to 1999 and the next starts at 2001. Where no slash lies in reach,
      // the whole rest goes in one call and the kernel judges its length.
      end = rel.rfind('/', start + kPieceBytes);
      if (end == std::string_view::npos || end <= start) end = rel.size();
    }
    const int fd = open_piece(at.fd() >= 0 ? at.fd() : top_fd, std::string(rel.substr(start, end - start)), rules);
    if (fd < 0) return std::unexpected(errno);
    // Replaced only now, because the new folder was opened relative to the old one. `top_fd`
    // serves the first piece and stays the caller's.
    at = OpenDir(fd);
    start = end + 1;
  }
  return at;
}

std::expected<OpenDir, int> open_below(const OpenDir& top, std::string_view rel, BelowRules rules) {
  return open_below_fd(top.fd(), rel, rules);
}

std::expected<OpenDir, int> reach_folder(std::string_view path) {
  if (!well_formed(path)) return std::unexpected(EINVAL);
  int fd = open_no_links(std::string(path));
  if (fd < 0) return std::unexpected(errno);
  return OpenDir(fd);
}

std::expected<HeldEntry, int> reach_entry(std::string_view path) {
  if (!well_formed(path)) return std::unexpected(EINVAL);
  std::string_view trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  // For "/a/b//" the trimmed text is "/a/b", giving the name "b" and the parent "/a"; for "/b" the
  // slash is at 0 and the parent is "/". The root alone leaves an empty name and gives EINVAL, as
  // it has no parent to hold it in.
  std::size_t slash = trimmed.rfind('/');
  std::string name(trimmed.substr(slash + 1));
  if (name.empty()) return std::unexpected(EINVAL);
  std::string parent_path(slash == 0 ? std::string_view("/") : trimmed.substr(0, slash));
  while (parent_path.size() > 1 && parent_path.back() == '/') parent_path.pop_back();
  auto parent = reach_folder(parent_path);
  if (!parent) return std::unexpected(parent.error());
  return hold_entry(std::move(*parent), std::move(parent_path), std::move(name));
}

std::expected<FileIdentity, int> identity_at(const OpenDir& dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  return linux_stat::identity_of(st);
}

std::expected<HeldEntry, int> hold_entry(OpenDir parent, std::string parent_path, std::string name) {
  // The name must be one component, or the entry held would not be a direct child of `parent`.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::unexpected(EINVAL);
  // The entry is opened once; its identity and mount are read from what
  // is held, never from the name again.
  UniqueFd self(::openat(parent.fd(), name.c_str(), linux_open::kHold));
  if (!self.valid()) return std::unexpected(errno);
  struct stat st {};
  if (::fstat(self.fd(), &st) != 0) return std::unexpected(errno);
  const FileIdentity identity = linux_stat::identity_of(st);
  auto mount = mount_facts_at(self.fd(), "");
  if (!mount) return std::unexpected(mount.error());
  return HeldEntry{std::move(parent), std::move(parent_path), std::move(name), identity, *mount, std::move(self)};
}

std::expected<std::uint64_t, int> link_count(const HeldEntry& entry) {
  struct stat st {};
  // Counted on the held entry, so a rename does not matter; a file whose last name was removed
  // meanwhile can give 0.
  if (::fstat(entry.self.fd(), &st) != 0) return std::unexpected(errno);
  return static_cast<std::uint64_t>(st.st_nlink);
}

bool is_held_at(const HeldEntry& entry, const OpenDir& dir, const std::string& name) {
  auto id = identity_at(dir, name);
  // The held descriptor keeps the inode in use, so its number cannot pass to a new file while
  // `entry` lives. A name that cannot be examined gives false as well.
  return id && *id == entry.identity;
}

std::expected<OpenDir, int> open_folder_at(const OpenDir& dir, const char* name) {
  int fd = ::openat(dir.fd(), name, linux_open::kFolder);
  if (fd < 0) return std::unexpected(not_folder_error(dir.fd(), name, errno));
  return OpenDir(fd);
}

std::expected<OpenDir, int> open_or_make_folder_at(const OpenDir& dir, const std::string& name, bool* made) {
  if (made) *made = false;
  auto next = open_folder_at(dir, name.c_str());
  if (next || next.error() != ENOENT) return next;
  if (::mkdirat(dir.fd(), name.c_str(), 0777) != 0) {
    // EEXIST means another process made the name since the first open; the open below then decides
    // whether it is a folder. `made` stays false in that case, so it is true only for a folder
    // made by this call.
    if (errno != EEXIST) return std::unexpected(errno);
  } else if (made) {
    *made = true;
  }
  return open_folder_at(dir, name.c_str());
}

std::expected<OpenDir, int> reach_folder_making(std::string_view path) {
  if (!well_formed(path)) return std::unexpected(EINVAL);
  int root = ::open("/", linux_open::kFolder);
  if (root < 0) return std::unexpected(errno);
  OpenDir cur(root);
  std::size_t i = 1;
  while (i < path.size()) {
    std::size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string part(path.substr(i, slash - i));
    i = slash + 1;
    if (part.empty()) continue;
    // Folders made on the way stay in place when a later component fails.
    auto next = open_or_make_folder_at(cur, part, nullptr);
    if (!next) return std::unexpected(next.error());
    cur = std::move(*next);
  }
  return cur;
}

std::expected<OpenDir, int> dup_folder(const OpenDir& dir) { return dup_fd(dir.fd()); }

std::expected<void, int> make_folder_at(const OpenDir& dir, const std::string& name, unsigned mode) {
  // The process umask still takes bits away from `mode`, and a name already there is an error
  // (EEXIST), unlike in open_or_make_folder_at.
  if (::mkdirat(dir.fd(), name.c_str(), static_cast<mode_t>(mode)) != 0) return std::unexpected(errno);
  return {};
}

bool owned_by_us(const HeldEntry& entry) {
  struct stat st {};
  return ::fstat(entry.self.fd(), &st) == 0 && st.st_uid == ::geteuid();
}

bool folder_is_empty(const OpenDir& dir) {
  // Rewound before and after, because the read position is shared with duplicates of this
  // descriptor. The first entry ends the listing, and a folder that cannot be listed counts as not
  // empty.
  if (::lseek(dir.fd(), 0, SEEK_SET) < 0) return false;
  bool empty = true;
  const int err = linux_dirents::for_each_entry(dir.fd(), [&](const linux_dirents::KernelDirent&) {
    empty = false;
    return false;
  });
  (void)::lseek(dir.fd(), 0, SEEK_SET);
  return err == 0 && empty;
}

bool folder_owned_as_ours_in(const OpenDir& dir, const OpenDir& parent) {
  struct stat st {}, up {};
  if (::fstat(dir.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // With effective user 1000, a folder of user 0 passes when its parent belongs to user 0 too, and
  // fails when the parent belongs to 1000.
  return st.st_uid == ::geteuid() || (::fstat(parent.fd(), &up) == 0 && st.st_uid == up.st_uid);
}

std::expected<FileStamp, int> folder_stamp(const OpenDir& dir) {
  struct statx sx {};
  // The empty name with AT_EMPTY_PATH asks about the descriptor itself.
  if (::statx(dir.fd(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, linux_stat::kStampMask, &sx) != 0)
    return std::unexpected(errno);
  return linux_stat::stamp_of(sx);
}

std::expected<void, int> unlink_at(const OpenDir& dir, const std::string& name) {
  // Without AT_REMOVEDIR a folder is refused, and a link is removed itself, not its target.
  if (::unlinkat(dir.fd(), name.c_str(), 0) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> remove_empty_folder_at(const OpenDir& dir, const std::string& name) {
  if (::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(errno);
  return {};
}

// A link counts even when its target is missing. False also covers a failed look, so it does not
// prove the name absent.
bool exists_at(const OpenDir& dir, const std::string& name) { return identity_at(dir, name).has_value(); }

std::expected<FileIdentity, int> folder_identity(const OpenDir& dir) {
  struct stat st {};
  if (::fstat(dir.fd(), &st) != 0) return std::unexpected(errno);
  return linux_stat::identity_of(st);
}

bool volume_full(const OpenDir& dir) {
  struct statvfs st {};
  // Blocks kept back for root count only for root: with f_bfree 50 and f_bavail 0 the volume is
  // full for a user but not for root. File systems that report no blocks at all are not called
  // full.
  return ::fstatvfs(dir.fd(), &st) == 0 && st.f_blocks > 0 && (::geteuid() == 0 ? st.f_bfree : st.f_bavail) == 0;
}

std::expected<std::uint64_t, int> volume_id(const OpenDir& dir) {
  struct statfs st {};
  if (::fstatfs(dir.fd(), &st) != 0) return std::unexpected(errno);
  std::uint64_t id = 0;
  static_assert(sizeof(st.f_fsid) == sizeof(id));
  // The fields of f_fsid are not open to portable code, so its bytes are copied whole; the number
  // is good only for comparing.
  std::memcpy(&id, &st.f_fsid, sizeof(id));
  return id;
}

std::expected<FileStamp, int> stamp_at(const OpenDir& dir, const std::string& name) {
  struct statx sx {};
  if (::statx(dir.fd(), name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, linux_stat::kStampMask, &sx) != 0)
    return std::unexpected(errno);
  return linux_stat::stamp_of(sx);
}

std::expected<FileStamp, int> stamp_of_held(const HeldEntry& entry) {
  struct statx sx {};
  if (::statx(entry.self.fd(), "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, linux_stat::kStampMask, &sx) != 0)
    return std::unexpected(errno);
  return linux_stat::stamp_of(sx);
}

std::size_t name_max(const OpenDir& dir) {
  struct statvfs st {};
  // The limit is in bytes, not characters; 255 is the usual one on Linux and serves when the
  // volume tells none.
  if (::fstatvfs(dir.fd(), &st) != 0 || st.f_namemax == 0) return 255;
  return static_cast<std::size_t>(st.f_namemax);
}

std::expected<void, int> may_write(const OpenDir& dir) {
  // Adding or removing a name needs both write and search permission. AT_EACCESS tests the
  // effective user, as the later calls will, not the real one.
  if (::faccessat(dir.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> sync_volume(const OpenDir& dir) {
  if (::syncfs(dir.fd()) != 0) return std::unexpected(errno);
  return {};
}

std::vector<FileIdentity> folder_chain(const OpenDir& dir) {
  std::vector<FileIdentity> chain;
  int cur = ::fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0);
  while (cur >= 0 && static_cast<int>(chain.size()) < kMaxChain) {
    struct stat st {};
    if (::fstat(cur, &st) != 0) break;
    const FileIdentity id = linux_stat::identity_of(st);
    // For /a/b the chain is b, a, root. A failure on the way also ends the climb, so the chain may
    // stop short of the root.
    if (!chain.empty() && chain.back() == id) break;  // ".." of the root is the root
    chain.push_back(id);
    int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(cur);
    cur = up;
  }
  if (cur >= 0) ::close(cur);
  return chain;
}

std::expected<std::string, int> held_folder_path(const OpenDir& dir) {
  std::string link = "/proc/self/fd/" + std::to_string(dir.fd());
  std::string buf(4096, '\0');
  while (true) {
    ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return std::unexpected(errno);
    // readlink does not report a cut name, so a completely filled buffer is taken as cut and
    // doubled, 4096 to 8192, before asking again.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::expected<std::string, int> resolved_folder_path(std::string_view path) {
  const std::string text(path);
  if (text.find('\0') != std::string::npos) return std::unexpected(EINVAL);
  // O_PATH: a folder the user may not list still has a name to walk from.
  const int fd = ::open(text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  OpenDir held(fd);
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) return std::unexpected(errno);
  // The kernel's name for what is held; where /proc is missing, the C
  // library resolves the same way, component by component.
  std::optional<std::string> name;
  // A name without a leading "/" is passed over: the kernel marks a folder outside the process's
  // root that way.
  if (auto named = held_folder_path(held); named && named->starts_with('/')) name = std::move(*named);
  // A name is only text and may be out of date: the folder may have been moved, or removed, when
  // the kernel adds " (deleted)". So each candidate must lead back to the very folder held, and
  // ESTALE is given when none does.
  auto same = [&](const std::string& candidate) {
    struct stat st {};
    return ::stat(candidate.c_str(), &st) == 0 && st.st_dev == mine.st_dev && st.st_ino == mine.st_ino;
  };
  if (name && same(*name)) return *name;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(text.c_str(), nullptr), &std::free);
  if (real && same(real.get())) return std::string(real.get());
  return std::unexpected(ESTALE);
}

}  // namespace platform
