#include "platform/remover.h"

#include "platform/file_identity.h"
#include "platform/linux/dirents.h"
#include "platform/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// Each open folder of the walk keeps one batch: depth costs this much a level.
constexpr std::size_t kBatchBytes = 32 * 1024;

// One open folder of the walk and its unread part of the last getdents64 batch.
struct Frame {
  int fd = -1;
  std::string name;  // its name inside the parent frame's folder
  std::ptrdiff_t grant = -1;  // its place in the walk's ModeLedger once its mode was changed
  std::vector<char> buf;
  long len = 0;
  long pos = 0;
};

int open_dir_at(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Changes the mode of what `fd` holds; an O_PATH descriptor, which fchmod
// refuses, through its /proc/self/fd entry (the held inode, never a path).
int chmod_held(int fd, mode_t mode) {
  if (::fchmod(fd, mode) == 0) return 0;
  if (errno != EBADF) return errno;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  return ::chmod(proc.c_str(), mode) == 0 ? 0 : errno;
}

// The modes a removal changed on its way, each on a descriptor of its own,
// so that a removal that fails can put them back on the very folders.
class ModeLedger {
 public:
  ModeLedger() = default;
  ModeLedger(const ModeLedger&) = delete;
  ModeLedger& operator=(const ModeLedger&) = delete;
  ~ModeLedger() {
    for (const auto& c : changes_)
      if (c.fd >= 0) ::close(c.fd);
  }

  // Gives the owner full access to the folder `fd` (whose mode is `old_mode`),
  // taking the descriptor over; `slot` is set to the change's place. Gives 0
  // or errno; nothing changes unless the change can be remembered.
  int grant(int fd, mode_t old_mode, std::ptrdiff_t& slot) {
    try {
      changes_.reserve(changes_.size() + 1);
    } catch (...) {
      ::close(fd);
      return ENOMEM;
    }
    if (int err = chmod_held(fd, (old_mode & 07777) | S_IRWXU)) {
      ::close(fd);
      return err;
    }
    slot = static_cast<std::ptrdiff_t>(changes_.size());
    changes_.push_back({fd, static_cast<mode_t>(old_mode & 07777)});
    return 0;
  }

  // The folder of change `slot` is gone: nothing to put back there.
  void forget(std::ptrdiff_t slot) {
    if (slot < 0) return;
    auto& c = changes_[static_cast<std::size_t>(slot)];
    if (c.fd >= 0) ::close(c.fd);
    c.fd = -1;
  }

  // Puts every changed mode back, the latest first.
  void put_back() {
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
      if (it->fd >= 0) (void)chmod_held(it->fd, it->mode);
  }

 private:
  struct Change {
    int fd;
    mode_t mode;
  };
  std::vector<Change> changes_;
};

// Unlinks one entry of `dirfd`; a folder the user owns but may not write gets
// its write permission back once, as a read-only attribute is ignored elsewhere.
// `slot` is the folder's place in `ledger` once it has been granted.
int unlink_in(int dirfd, const char* name, int flags, ModeLedger& ledger, std::ptrdiff_t& slot) {
  if (::unlinkat(dirfd, name, flags) == 0) return 0;
  int err = errno;
  if (err != EACCES && err != EPERM) return err;
  struct stat st {};
  if (::fstat(dirfd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR)) return err;
  int held = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (held < 0 || ledger.grant(held, st.st_mode, slot) != 0) return err;
  return ::unlinkat(dirfd, name, flags) == 0 ? 0 : errno;
}

// Opens the child folder `name` (inode `ino` when the listing gave one) for
// the walk. A folder without read or search permission that the user owns
// is opened after granting them: the grant goes to the entry itself, held
// without following a link and checked to be that folder, and the folder is
// then opened through what is held, so a name swapped for a link meanwhile
// can neither lend its target the grant nor be walked.
int open_child(int parent, const char* name, std::uint64_t ino, ModeLedger& ledger, std::ptrdiff_t& slot, int& err) {
  int fd = open_dir_at(parent, name);
  if (fd >= 0) return fd;
  err = errno;
  if (err != EACCES) return -1;
  int held = ::openat(parent, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (held < 0) {
    err = errno;
    return -1;
  }
  struct stat st {};
  const bool seen = ::fstat(held, &st) == 0;
  if (!seen || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (ino != 0 && static_cast<std::uint64_t>(st.st_ino) != ino)) {
    // Something else now: a link or file is removed as the entry it is;
    // another folder, or one not the user's, keeps the refusal.
    if (seen && S_ISLNK(st.st_mode)) err = ELOOP;
    else if (seen && !S_ISDIR(st.st_mode)) err = ENOTDIR;
    ::close(held);
    return -1;
  }
  int through = ::fcntl(held, F_DUPFD_CLOEXEC, 0);
  if (through < 0) {
    ::close(held);
    return -1;
  }
  if (ledger.grant(held, st.st_mode, slot) != 0) {
    ::close(through);
    return -1;
  }
  fd = ::openat(through, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) err = errno;
  ::close(through);
  return fd;
}

bool entry_is_dir(int dirfd, const linux_dirents::KernelDirent* d) {
  if (d->d_type == DT_DIR) return true;
  if (d->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::fstatat(dirfd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Empties the open folder `top_fd` (on the mount `top`). With `keep_going` a
// failing entry is passed over and the walk goes on; the first errno is kept.
// Every mode changed on the way is noted in `ledger`.
int empty_tree(int top_fd, const MountFacts& top, bool keep_going, ModeLedger& ledger) {
  std::vector<Frame> stack;
  stack.push_back(Frame{top_fd, {}, -1, std::vector<char>(kBatchBytes), 0, 0});
  int first = 0;
  auto fail = [&](int err) {
    if (!first) first = err;
  };
  while (!stack.empty()) {
    if (first && !keep_going) break;
    Frame& f = stack.back();
    if (f.pos >= f.len) {
      long n = linux_dirents::read_batch(f.fd, f.buf.data(), f.buf.size());
      if (n > 0) {
        f.len = n;
        f.pos = 0;
        continue;
      }
      if (n < 0) fail(static_cast<int>(-n));
      // The folder is done (or unreadable): close it and remove it from its parent.
      Frame done = std::move(stack.back());
      stack.pop_back();
      if (stack.empty()) break;  // the top folder itself stays; its caller decides
      ::close(done.fd);
      if (n == 0 || keep_going) {
        if (int err = unlink_in(stack.back().fd, done.name.c_str(), AT_REMOVEDIR, ledger, stack.back().grant))
          fail(err);
        else
          ledger.forget(done.grant);
      }
      continue;
    }
    const auto* d = linux_dirents::record_at(f.buf.data(), f.pos);
    if (linux_dirents::is_dot_name(d->d_name)) continue;
    if (!entry_is_dir(f.fd, d)) {
      if (int err = unlink_in(f.fd, d->d_name, 0, ledger, f.grant)) fail(err);
      continue;
    }
    int err = 0;
    std::ptrdiff_t slot = -1;
    int child = open_child(f.fd, d->d_name, d->d_ino, ledger, slot, err);
    if (child < 0) {
      // ENOTDIR/ELOOP: swapped for something else since it was read; remove that entry.
      if (err == ENOTDIR || err == ELOOP) err = unlink_in(f.fd, d->d_name, 0, ledger, f.grant);
      if (err) fail(err);
      continue;
    }
    auto facts = mount_facts_at(child, "");
    if (!facts || crosses_mount(top, *facts)) {
      // A mount point below the top: never entered, and it cannot be removed.
      ::close(child);
      fail(EBUSY);
      continue;
    }
    stack.push_back(Frame{child, d->d_name, slot, std::vector<char>(kBatchBytes), 0, 0});
  }
  for (std::size_t i = 1; i < stack.size(); ++i) ::close(stack[i].fd);
  return first;
}

// The first mount point at or below `path`, from the kernel's table.
std::optional<std::string> mount_inside(const std::string& path) {
  auto below = mount_points_below(path, read_mount_table());
  if (below.empty()) return std::nullopt;
  return below.front();
}

std::unexpected<RemoveError> failed(int err, std::string mount_point = {}) {
  return std::unexpected(RemoveError{err, std::move(mount_point)});
}

}  // namespace

std::optional<std::string> mount_within(const HeldEntry& entry) {
  if (!entry.identity.is_dir) return std::nullopt;
  auto parent_path = held_folder_path(entry.parent);
  std::string path = parent_path ? *parent_path : entry.parent_path;
  path = path == "/" ? "/" + entry.name : path + "/" + entry.name;
  if (entry.mount.mount_root) return path;
  return mount_inside(path);
}

std::expected<void, RemoveError> remove_entry(const HeldEntry& entry) {
  const int parent = entry.parent.fd();
  const char* name = entry.name.c_str();
  if (!entry.identity.is_dir) {
    if (::unlinkat(parent, name, 0) != 0) return failed(errno);
    return {};
  }
  if (auto inside = mount_within(entry)) return failed(EBUSY, *inside);
  ModeLedger ledger;
  auto undo = [&](int err) {
    ledger.put_back();
    return failed(err);
  };
  int err = 0;
  std::ptrdiff_t slot = -1;
  OpenDir dir(open_child(parent, name, entry.identity.inode, ledger, slot, err));
  if (dir.fd() < 0) return undo(err);
  auto own = mount_facts_at(dir.fd(), "");
  if (!own) return undo(own.error());
  // The folder opened must be the one that was reached.
  struct stat st {};
  if (::fstat(dir.fd(), &st) != 0) return undo(errno);
  if (static_cast<std::uint64_t>(st.st_ino) != entry.identity.inode ||
      static_cast<std::uint64_t>(st.st_dev) != entry.identity.device)
    return undo(ESTALE);
  if (int walk = empty_tree(dir.fd(), *own, false, ledger)) return undo(walk);
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return undo(errno);
  return {};
}

std::expected<void, RemoveError> remove_contents(const OpenDir& dir) {
  auto path = held_folder_path(dir);
  if (!path) return failed(path.error());
  if (auto inside = mount_inside(*path)) return failed(EBUSY, *inside);
  auto own = mount_facts_at(dir.fd(), "");
  if (!own) return failed(own.error());
  // The walk closes what it opens but the folder it was given.
  ModeLedger ledger;
  if (int err = empty_tree(dir.fd(), *own, true, ledger)) {
    ledger.put_back();
    return failed(err);
  }
  return {};
}

}  // namespace platform
