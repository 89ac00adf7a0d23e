#include "platform/remover.h"

#include "platform/file_identity.h"
#include "platform/file_moves.h"
#include "platform/linux/dirents.h"
#include "platform/linux/folder_cursor.h"
#include "platform/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

// Names tried for taking an entry aside before one is free: with 64 random
// bits, a second is already beyond chance.
constexpr int kAsideTries = 8;

// One folder of the walk: what is left of the batch read from it, the
// entries that could not be removed (passed over when it is read again), and
// its mode when the walk gave itself access to it.
struct Frame {
  struct Pending {
    std::string name;
    unsigned char type;
    std::uint64_t ino;
  };
  std::vector<Pending> pending;
  std::size_t next = 0;
  std::set<std::string> passed;
  std::optional<mode_t> granted;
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

// Gives the owner full access to the folder `fd` (whose mode is `old_mode`)
// and notes the mode it had in `granted`. Gives 0 or errno.
int grant(int fd, mode_t old_mode, std::optional<mode_t>& granted) {
  if (int err = chmod_held(fd, (old_mode & 07777) | S_IRWXU)) return err;
  if (!granted) granted = static_cast<mode_t>(old_mode & 07777);
  return 0;
}

// Puts back the mode the walk changed on the folder `fd`, if it changed it.
void put_back(int fd, std::optional<mode_t>& granted) {
  if (granted) (void)chmod_held(fd, *granted);
  granted.reset();
}

// Unlinks one entry of `dirfd`; a folder the user owns but may not write gets
// its write permission back once, as a read-only attribute is ignored elsewhere.
int unlink_in(int dirfd, const char* name, int flags, std::optional<mode_t>& granted) {
  if (::unlinkat(dirfd, name, flags) == 0) return 0;
  int err = errno;
  if (err != EACCES && err != EPERM) return err;
  struct stat st {};
  if (::fstat(dirfd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & S_IWUSR)) return err;
  if (grant(dirfd, st.st_mode, granted) != 0) return err;
  return ::unlinkat(dirfd, name, flags) == 0 ? 0 : errno;
}

// Opens the child folder `name` (inode `ino` when the listing gave one) for
// the walk. A folder without read or search permission that the user owns
// is opened after granting them: the grant goes to the entry itself, held
// without following a link and checked to be that folder, and the folder is
// then opened through what is held, so a name swapped for a link meanwhile
// can neither lend its target the grant nor be walked.
int open_child(int parent, const char* name, std::uint64_t ino, std::optional<mode_t>& granted, int& err) {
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
  if (int e = grant(held, st.st_mode, granted)) {
    err = e;
    ::close(held);
    return -1;
  }
  fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    put_back(held, granted);
  }
  ::close(held);
  return fd;
}

bool entry_is_dir(int dirfd, const Frame::Pending& e) {
  if (e.type == DT_DIR) return true;
  if (e.type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::fstatat(dirfd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Reads the next batch of the folder `fd` into `frame`: the entries not
// passed over before. Gives the bytes read, 0 at the end, or -errno.
long read_pending(int fd, Frame& frame, std::vector<char>& buf) {
  frame.pending.clear();
  frame.next = 0;
  for (;;) {
    long n = linux_dirents::read_batch(fd, buf.data(), buf.size());
    if (n <= 0) return n;
    for (long pos = 0; pos < n;) {
      const auto* d = linux_dirents::record_at(buf.data(), pos);
      if (linux_dirents::is_dot_name(d->d_name) || frame.passed.contains(d->d_name)) continue;
      frame.pending.push_back({d->d_name, d->d_type, d->d_ino});
    }
    if (!frame.pending.empty()) return n;
  }
}

// Empties the open folder `top_fd` (on the mount `top`). With `keep_going` a
// failing entry is passed over and the walk goes on; the first errno is kept.
// Only the folder being emptied is open (and the top): a folder below is
// reopened on the way back up (folder_cursor.h), so depth costs memory for names,
// never descriptors. Every mode changed below the top is put back before
// the walk leaves that folder; the top's own change is left in `top_granted`
// for the caller, who knows whether the top stays.
int empty_tree(int top_fd, const MountFacts& top, bool keep_going, std::optional<mode_t>& top_granted) {
  linux_walk::FolderCursor cursor(top_fd);
  std::vector<Frame> frames(1);
  std::vector<char> buf(linux_dirents::kBatchBytes);
  int first = 0;
  auto fail = [&](int err) {
    if (!first) first = err;
  };
  // Goes back up one folder: its mode put back, then removed from its parent
  // when `remove`. False when the parent could not be reached again.
  auto climb = [&](bool remove) {
    Frame done = std::move(frames.back());
    frames.pop_back();
    const std::string name = cursor.name();
    put_back(cursor.fd(), done.granted);
    if (int err = cursor.leave()) {
      // Moved away meanwhile: said, never removed; the walk goes on in the
      // parent when it still holds it.
      fail(err);
      return cursor.depth() + 1 == frames.size();
    }
    if (!remove) return true;
    if (int err = unlink_in(cursor.fd(), name.c_str(), AT_REMOVEDIR, frames.back().granted)) {
      fail(err);
      frames.back().passed.insert(name);
    }
    return true;
  };
  while (true) {
    if (first && !keep_going) {
      // Back up to the top, putting back every mode on the way.
      while (frames.size() > 1)
        if (!climb(false)) break;
      break;
    }
    Frame& f = frames.back();
    if (f.next >= f.pending.size()) {
      long n = read_pending(cursor.fd(), f, buf);
      if (n > 0) continue;
      if (n < 0) fail(static_cast<int>(-n));
      if (frames.size() == 1) break;  // the top folder itself stays; its caller decides
      if (!climb(n == 0 || keep_going)) break;
      continue;
    }
    const Frame::Pending e = f.pending[f.next++];
    if (!entry_is_dir(cursor.fd(), e)) {
      if (int err = unlink_in(cursor.fd(), e.name.c_str(), 0, f.granted)) {
        fail(err);
        f.passed.insert(e.name);
      }
      continue;
    }
    int err = 0;
    Frame child_frame;
    int child = open_child(cursor.fd(), e.name.c_str(), e.ino, child_frame.granted, err);
    if (child < 0) {
      // ENOTDIR/ELOOP: swapped for something else since it was read; remove that entry.
      if (err == ENOTDIR || err == ELOOP) err = unlink_in(cursor.fd(), e.name.c_str(), 0, f.granted);
      if (err) {
        fail(err);
        f.passed.insert(e.name);
      }
      continue;
    }
    struct stat st {};
    auto facts = mount_facts_at(child, "");
    if (!facts || crosses_mount(top, *facts) || ::fstat(child, &st) != 0) {
      // A mount point below the top: never entered, and it cannot be removed.
      put_back(child, child_frame.granted);
      ::close(child);
      fail(EBUSY);
      f.passed.insert(e.name);
      continue;
    }
    cursor.enter(child, e.name, st);
    frames.push_back(std::move(child_frame));
  }
  top_granted = frames.front().granted;
  return first;
}

// The first mount point at or below `path`, from the kernel's table.
std::optional<std::string> mount_inside(const std::string& path) {
  auto below = mount_points_below(path, read_mount_table());
  if (below.empty()) return std::nullopt;
  return below.front();
}

std::unexpected<RemoveError> failed(int err, std::string mount_point = {}) {
  return std::unexpected(RemoveError{err, std::move(mount_point), {}});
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

namespace {

// Empties the held folder `entry`, opened by its name as `dir` and checked
// there to be the folder held, walking what the descriptor holds. A mode
// the walk gave the folder itself is left in `granted`, for the caller who
// knows whether the folder stays. Gives 0 or errno.
int empty_held_folder(const HeldEntry& entry, OpenDir& dir, std::optional<mode_t>& granted) {
  int err = 0;
  dir = OpenDir(open_child(entry.parent.fd(), entry.name.c_str(), entry.identity.inode, granted, err));
  if (dir.fd() < 0) return err;
  auto own = mount_facts_at(dir.fd(), "");
  if (!own) return own.error();
  struct stat st {};
  if (::fstat(dir.fd(), &st) != 0) return errno;
  if (static_cast<std::uint64_t>(st.st_ino) != entry.identity.inode ||
      static_cast<std::uint64_t>(st.st_dev) != entry.identity.device)
    return ESTALE;
  std::optional<mode_t> top_granted;
  const int walk = empty_tree(dir.fd(), *own, false, top_granted);
  if (top_granted && !granted) granted = top_granted;
  return walk;
}

// A name in a folder that nothing else uses: ".vantorel-delete-" and 16
// random hex digits.
std::string aside_name() {
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return std::string(kAsidePrefix) + text;
}

}  // namespace

std::expected<void, RemoveError> remove_entry(const HeldEntry& entry) {
  const int parent = entry.parent.fd();
  // A folder is emptied through the descriptor that was checked to be it;
  // a mode the walk gave it is put back if the folder stays.
  OpenDir dir;
  std::optional<mode_t> granted;
  auto stays = [&](RemoveError e) {
    if (dir.fd() >= 0) put_back(dir.fd(), granted);
    return std::unexpected(std::move(e));
  };
  if (entry.identity.is_dir) {
    if (auto inside = mount_within(entry)) return failed(EBUSY, *inside);
    if (int err = empty_held_folder(entry, dir, granted)) return stays({err, {}, {}});
  }
  // The last act goes by name, and the name may hold another entry by now:
  // the entry is first moved to a name of our own in the same folder and
  // checked there, so what is removed is what was checked. The folder is
  // walked under its own name, so a removal cut short leaves what is left
  // in view.
  std::string aside;
  for (int tries = 1;; ++tries) {
    aside = aside_name();
    auto moved = move_held_entry(entry, entry.parent, aside);
    if (moved) break;
    const auto [err, left] = moved.error();
    if (err == EEXIST && tries < kAsideTries) continue;
    // The other entry that came under the name stays at ours only when its
    // name was taken again before it could go back.
    return stays({err, {}, err == ESTALE && left ? aside : std::string()});
  }
  if (::unlinkat(parent, aside.c_str(), entry.identity.is_dir ? AT_REMOVEDIR : 0) == 0) return {};
  RemoveError out{errno, {}, {}};
  if (::renameat2(parent, aside.c_str(), parent, entry.name.c_str(), RENAME_NOREPLACE) != 0) out.left_at = aside;
  return stays(std::move(out));
}

std::expected<void, RemoveError> remove_contents(const OpenDir& dir) {
  auto path = held_folder_path(dir);
  if (!path) return failed(path.error());
  if (auto inside = mount_inside(*path)) return failed(EBUSY, *inside);
  auto own = mount_facts_at(dir.fd(), "");
  if (!own) return failed(own.error());
  // The folder given may have been read before through its descriptor.
  if (int err = linux_dirents::rewind(dir.fd())) return failed(err);
  // The walk closes what it opens but the folder it was given, whose mode
  // is put back whatever the outcome: it stays.
  std::optional<mode_t> granted;
  const int err = empty_tree(dir.fd(), *own, true, granted);
  put_back(dir.fd(), granted);
  if (err) return failed(err);
  return {};
}

}  // namespace platform
