#include "platform/remover.h"

#include "platform/file_identity.h"
#include "platform/linux/dirents.h"
#include "platform/linux/folder_cursor.h"
#include "platform/mounts.h"
#include "platform/linux/no_follow.h"
#include "platform/linux/stat_forms.h"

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
#include <string>
#include <vector>

namespace platform {
namespace {

int open_dir_at(int parent, const char* name) {
  return ::openat(parent, name, linux_open::kFolder);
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
  int held = ::openat(parent, name, linux_open::kHold);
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

// Empties a folder through the one walk over held trees
// (folder_cursor.h). With `keep_going` a failing entry is passed over and
// the walk goes on; the first errno is kept. Only the folder being emptied
// is open (and the top): a folder below is reopened on the way back up, so
// depth costs memory for names, never descriptors. A folder is read again
// once its names are done, so what another process adds meanwhile goes
// too. Every mode changed below the top is put back before the walk leaves
// that folder; the top's own change is left in `top_granted` for the
// caller, who knows whether the top stays.
class Emptier : public linux_walk::TreeWalk {
 public:
  Emptier(const MountFacts& top, bool keep_going) : top_(top), keep_going_(keep_going), granted_(1) {}

  int visit(int dir, const struct stat&, const std::string& name, const struct stat& st) override {
    if (S_ISDIR(st.st_mode)) return linux_walk::kEnter;
    // An entry another process removed meanwhile is gone, as it was to be:
    // no failure of this removal (nor the folder's own "not found").
    const int err = unlink_in(dir, name.c_str(), 0, granted_.back());
    return err == ENOENT ? 0 : failed(err);
  }
  int gone(int, const std::string&) override { return 0; }
  int open(int dir, const std::string& name, const struct stat& st, int& err) override {
    granted_.emplace_back();
    const int fd = open_child(dir, name.c_str(), static_cast<std::uint64_t>(st.st_ino), granted_.back(), err);
    if (fd >= 0) return fd;
    granted_.pop_back();
    // ENOTDIR/ELOOP: swapped for something else since it was read; that
    // entry goes as what it is.
    if (err == ENOTDIR || err == ELOOP) err = unlink_in(dir, name.c_str(), 0, granted_.back());
    if (err == ENOENT) err = 0;
    err = err ? failed(err) : 0;
    if (!err) err = linux_walk::kPass;
    return -1;
  }
  int enter(int fd, const std::string&, const struct stat&) override {
    auto facts = mount_facts_at(fd, "");
    if (facts && !crosses_mount(top_, *facts)) return 0;
    // A mount point below the top: never entered, and it cannot be removed.
    put_back(fd, granted_.back());
    granted_.pop_back();
    const int err = failed(EBUSY);
    return err ? err : linux_walk::kPass;
  }
  int leave(int fd, const struct stat&) override {
    put_back(fd, granted_.back());
    granted_.pop_back();
    return 0;
  }
  int left(int dir, const std::string& name) override {
    const int err = unlink_in(dir, name.c_str(), AT_REMOVEDIR, granted_.back());
    return err == ENOENT ? 0 : failed(err);
  }
  // A folder moved away meanwhile: said, never removed; the walk goes on in
  // its parent when it still holds it.
  int lost(int err) override { return failed(err); }
  void abandon(int fd, const struct stat&) override {
    put_back(fd, granted_.back());
    granted_.pop_back();
  }
  bool rereads() const override { return true; }
  bool examines() const override { return false; }

  int first() const { return first_; }
  std::optional<mode_t>& top_granted() { return granted_.front(); }

 private:
  // Notes `err` (0: none) as a failure: 0 to go on past it, else the errno
  // that ends the walk.
  int failed(int err) {
    if (!err) return 0;
    if (!first_) first_ = err;
    return keep_going_ ? 0 : err;
  }

  const MountFacts& top_;
  bool keep_going_;
  int first_ = 0;
  // The mode each folder entered had when the walk gave itself access to
  // it, the top first.
  std::vector<std::optional<mode_t>> granted_;
};

int empty_tree(int top_fd, const MountFacts& top, bool keep_going, std::optional<mode_t>& top_granted) {
  Emptier emptier(top, keep_going);
  const int walked = linux_walk::walk_tree(top_fd, emptier);
  top_granted = emptier.top_granted();
  return emptier.first() ? emptier.first() : walked;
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

std::expected<void, RemoveError> empty_folder_at(const OpenDir& dir, const std::string& name, const FileIdentity& id) {
  int err = 0;
  std::optional<mode_t> granted;
  OpenDir held(open_child(dir.fd(), name.c_str(), id.inode, granted, err));
  if (!held.valid()) return failed(err);
  // Put back whatever comes: the folder stays, and rmdir asks nothing of
  // its mode.
  auto done = [&](int result, std::string mount_point = {}) -> std::expected<void, RemoveError> {
    put_back(held.fd(), granted);
    if (result) return failed(result, std::move(mount_point));
    return {};
  };
  struct stat st {};
  if (::fstat(held.fd(), &st) != 0) return done(errno);
  if (!linux_stat::is_entry(st, id)) return done(ESTALE);
  auto facts = mount_facts_at(held.fd(), "");
  if (!facts) return done(facts.error());
  if (facts->mount_root) return done(EBUSY, held_folder_path(held).value_or(name));
  std::optional<mode_t> top_granted;
  const int walk = empty_tree(held.fd(), *facts, false, top_granted);
  if (top_granted && !granted) granted = top_granted;
  return done(walk);
}

std::expected<void, RemoveError> remove_tree_at(const OpenDir& dir, const std::string& name, const FileIdentity& id) {
  auto now = identity_at(dir, name);
  if (!now) return failed(now.error());
  if (!(*now == id)) return failed(ESTALE);
  if (!now->is_dir) {
    if (::unlinkat(dir.fd(), name.c_str(), 0) != 0) return failed(errno);
    return {};
  }
  if (auto path = held_folder_path(dir)) {
    const std::string at = *path == "/" ? "/" + name : *path + "/" + name;
    if (auto inside = mount_inside(at)) return failed(EBUSY, *inside);
  }
  if (auto emptied = empty_folder_at(dir, name, id); !emptied) return emptied;
  if (::unlinkat(dir.fd(), name.c_str(), AT_REMOVEDIR) != 0) return failed(errno);
  return {};
}

std::optional<unsigned> grant_owner_access(const HeldEntry& entry) {
  struct stat st {};
  if (!entry.identity.is_dir || ::fstat(entry.self.fd(), &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & S_IRWXU) == S_IRWXU)
    return std::nullopt;
  std::optional<mode_t> granted;
  if (grant(entry.self.fd(), st.st_mode, granted) != 0 || !granted) return std::nullopt;
  return static_cast<unsigned>(*granted);
}

void put_back_mode(const HeldEntry& entry, unsigned mode) { (void)chmod_held(entry.self.fd(), static_cast<mode_t>(mode)); }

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
