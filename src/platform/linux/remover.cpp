#include "platform/remover.h"

#include "platform/file_identity.h"
#include "platform/act_journal.h"
#include "platform/file_moves.h"
#include "platform/linux/own_folder.h"
#include "platform/linux/dirents.h"
#include "platform/linux/folder_cursor.h"
#include "platform/mounts.h"

#include <dirent.h>
#include <fcntl.h>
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
    if (int err = unlink_in(cursor.fd(), name.c_str(), AT_REMOVEDIR, frames.back().granted); err && err != ENOENT) {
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
    // An entry another process removed meanwhile is gone, as it was to be:
    // no failure of this removal (nor the folder's own "not found").
    if (!entry_is_dir(cursor.fd(), e)) {
      if (int err = unlink_in(cursor.fd(), e.name.c_str(), 0, f.granted); err && err != ENOENT) {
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
      if (err == ENOENT) err = 0;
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

std::expected<void, RemoveError> remove_entry(const HeldEntry& entry, const std::optional<RecordOf>& record) {
  if (entry.identity.is_dir)
    if (auto inside = mount_within(entry)) return failed(EBUSY, *inside);
  // The last act goes by name, and a name in a shared folder may hold
  // another entry by the time it acts: the entry is taken into a private
  // folder of ours (journaled first), checked there, emptied and removed
  // there, and what the removal did is read from the entry held.
  ActRecord claim;
  if (record) {
    auto records = journal_folder_of(*record->folder, {});
    if (!records) return failed(records.error());
    claim.records = *records;
    claim.record = record->name;
  }
  // A folder moves into another folder only when it may be written (its
  // ".." changes): one of the user's own that is not writable gets the
  // owner's access first, through what is held, as a read-only attribute
  // is ignored elsewhere; put back should the folder stay.
  std::optional<mode_t> self_granted;
  if (entry.identity.is_dir) {
    struct stat st {};
    if (::fstat(entry.self.fd(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & S_IRWXU) != S_IRWXU)
      (void)grant(entry.self.fd(), st.st_mode, self_granted);
  }
  auto own = linux_acts::OwnFolder::make(entry, claim);
  if (!own) {
    put_back(entry.self.fd(), self_granted);
    return failed(own.error());
  }
  RemoveError out;
  if (int err = own->take_in(entry, out.left_at)) {
    put_back(entry.self.fd(), self_granted);
    out.error = err;
    return std::unexpected(std::move(out));
  }
  act_point("checked");
  const std::string inner(kPrivateInner);
  // A folder is emptied through a descriptor checked to be it; a mode the
  // walk gave it is put back if the folder stays.
  OpenDir dir;
  std::optional<mode_t> granted;
  // What is left goes back in view under its name (or beside it).
  auto stays = [&](int err) {
    if (dir.valid()) put_back(dir.fd(), granted);
    put_back(entry.self.fd(), self_granted);
    const std::string at = own->give_back(entry);
    out.error = err;
    out.left_at = at == entry.name ? std::string() : at.empty() ? own->where() : at;
    return std::unexpected(std::move(out));
  };
  if (entry.identity.is_dir) {
    int err = 0;
    dir = OpenDir(open_child(own->dir().fd(), inner.c_str(), entry.identity.inode, granted, err));
    if (!dir.valid()) return stays(err);
    struct stat st {};
    if (::fstat(dir.fd(), &st) != 0) return stays(errno);
    if (st.st_ino != entry.identity.inode || st.st_dev != entry.identity.device) return stays(ESTALE);
    auto facts = mount_facts_at(dir.fd(), "");
    if (!facts) return stays(facts.error());
    std::optional<mode_t> top_granted;
    if (int walk = empty_tree(dir.fd(), *facts, false, top_granted)) {
      if (top_granted && !granted) granted = top_granted;
      return stays(walk);
    }
    act_point("emptied");
  }
  auto before = link_count(entry);
  if (!before) return stays(before.error());
  if (::unlinkat(own->dir().fd(), inner.c_str(), entry.identity.is_dir ? AT_REMOVEDIR : 0) != 0) {
    const int err = errno;
    // Something else under the name only we use: the entry changed.
    return stays(is_held_at(entry, own->dir(), inner) ? err : ESTALE);
  }
  act_point("removed");
  auto after = link_count(entry);
  // The record goes before the journal does: a kill between leaves the
  // journal to drop it.
  if (record && !exists_at(entry.parent, entry.name)) (void)::unlinkat(record->folder->fd(), record->name.c_str(), 0);
  own->close();
  // What went under the private name is known by what the entry held
  // lost: a folder removed has no link left, a file one fewer.
  const bool dropped = after && (entry.identity.is_dir ? *after == 0 : *after + 1 == *before);
  if (!dropped) return failed(ESTALE);
  return {};
}

namespace linux_acts {

int remove_here(const OpenDir& dir, const std::string& name, std::uint64_t inode) {
  struct stat st {};
  if (::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (st.st_ino != inode) return ESTALE;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir.fd(), name.c_str(), 0) == 0 ? 0 : errno;
  int err = 0;
  std::optional<mode_t> granted;
  OpenDir held(open_child(dir.fd(), name.c_str(), inode, granted, err));
  if (!held.valid()) return err;
  auto facts = mount_facts_at(held.fd(), "");
  if (!facts) return facts.error();
  if (facts->mount_root) return EBUSY;
  if (auto path = held_folder_path(held); !path || mount_inside(*path)) return path ? EBUSY : path.error();
  std::optional<mode_t> top_granted;
  err = empty_tree(held.fd(), *facts, false, top_granted);
  if (!err && ::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR) != 0) err = errno;
  if (err) {
    if (top_granted && !granted) granted = top_granted;
    put_back(held.fd(), granted);
  }
  return err;
}

}  // namespace linux_acts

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
