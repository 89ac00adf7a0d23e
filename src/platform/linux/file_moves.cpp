#include "platform/file_moves.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/act_journal.h"
#include "platform/files.h"
#include "platform/held_path.h"
#include "platform/linux/dirents.h"
#include "platform/linux/folder_cursor.h"
#include "platform/mounts.h"
#include "platform/remover.h"
#include "platform/unique_fd.h"
#include "platform/linux/no_follow.h"
#include "platform/linux/stat_forms.h"

namespace platform {
namespace {


int copy_content(int in, int out) {
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;
  }
  // Across file systems the kernel still copies, through sendfile, with no
  // buffer of ours: a restore of many small files across volumes allocated,
  // cleared and let go of one per file.
  for (;;) {
    ssize_t n = ::sendfile(out, in, nullptr, 1 << 30);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    break;
  }
  // A file the kernel cannot send: plain reads and writes.
  constexpr std::size_t kChunk = 64 * 1024;
  std::unique_ptr<char[]> buf(new char[kChunk]);
  for (;;) {
    ssize_t r = ::read(in, buf.get(), kChunk);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return 0;
    if (int err = write_all(out, std::string_view(buf.get(), static_cast<std::size_t>(r)))) return err;
  }
}

// What a copy holds, counted the same way on both sides.
struct Tally {
  std::uint64_t entries = 0;  // every file, link and folder, the top one included
  std::uint64_t bytes = 0;    // of the regular files
  bool operator==(const Tally&) const = default;
};

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Copies the open regular file `in` (examined as `st`) to the new name `to`.
int copy_file_fd(int in, const struct stat& st, int to_dir, const char* to, Tally& made) {
  UniqueFd out(::openat(to_dir, to, linux_open::kNewFile, 0600));
  if (!out.valid()) return errno;
  if (int err = copy_content(in, out.fd())) return err;
  if (::fchmod(out.fd(), st.st_mode & 07777) != 0) return errno;
  struct stat written {};
  if (::fstat(out.fd(), &written) != 0) return errno;
  int closed = ::close(out.release());
  if (closed != 0) return errno;
  made.entries += 1;
  made.bytes += static_cast<std::uint64_t>(written.st_size);
  return 0;
}

int copy_link_at(int from_dir, const char* from, int to_dir, const char* to) {
  std::vector<char> target(4096);
  for (;;) {
    ssize_t n = ::readlinkat(from_dir, from, target.data(), target.size());
    if (n < 0) return errno == EINVAL ? ESTALE : errno;  // no longer a link
    if (static_cast<std::size_t>(n) < target.size()) {
      std::string text(target.data(), n);
      return ::symlinkat(text.c_str(), to_dir, to) == 0 ? 0 : errno;
    }
    target.resize(target.size() * 2);
  }
}

// Copies the open folder `src` (examined as `st`, on the mount `top`) to the
// new folder `to` of `to_dir`, walking both trees one folder at a time
// (folder_cursor.h): each entry is examined once, then opened without
// following anything and checked to be what was examined; no mount is
// entered (EBUSY). A folder's mode is set once its entries are in.
int copy_tree_fd(int src, const struct stat& st, const MountFacts& top, int to_dir, const char* to, Tally& made) {
  if (::mkdirat(to_dir, to, 0700) != 0) return errno;
  UniqueFd dst(::openat(to_dir, to, linux_open::kFolder));
  if (!dst.valid()) return errno;
  made.entries += 1;
  linux_walk::FolderCursor out(dst.fd());
  int walked = linux_walk::walk_below(
      src,
      [&](int dir, const struct stat&, const std::string& name, const struct stat& entry) -> int {
        if (S_ISDIR(entry.st_mode)) return linux_walk::kEnter;
        if (S_ISLNK(entry.st_mode)) {
          if (int err = copy_link_at(dir, name.c_str(), out.fd(), name.c_str())) return err;
          made.entries += 1;
          return 0;
        }
        if (!S_ISREG(entry.st_mode)) return ENOTSUP;
        UniqueFd in(::openat(dir, name.c_str(), linux_open::kRead));
        if (!in.valid()) return (errno == ELOOP || errno == ENOTDIR) ? ESTALE : errno;
        struct stat opened {};
        if (::fstat(in.fd(), &opened) != 0) return errno;
        if (!same_entry(entry, opened)) return ESTALE;
        return copy_file_fd(in.fd(), opened, out.fd(), name.c_str(), made);
      },
      [&](int fd, const std::string& name, const struct stat&) -> int {
        auto facts = mount_facts_at(fd, "");
        if (!facts) return facts.error();
        if (crosses_mount(top, *facts)) return EBUSY;
        if (::mkdirat(out.fd(), name.c_str(), 0700) != 0) return errno;
        int child = ::openat(out.fd(), name.c_str(), linux_open::kFolder);
        if (child < 0) return errno;
        struct stat made_st {};
        if (::fstat(child, &made_st) != 0) {
          ::close(child);
          return errno;
        }
        out.enter(child, name, made_st);
        made.entries += 1;
        return 0;
      },
      [&](int, const struct stat& folder) -> int {
        if (::fchmod(out.fd(), folder.st_mode & 07777) != 0) return errno;
        return out.leave();
      });
  if (walked) return walked;
  return ::fchmod(dst.fd(), st.st_mode & 07777) == 0 ? 0 : errno;
}

// Counts what the open folder `fd` holds, itself included.
int tally_tree(int fd, Tally& t) {
  t.entries += 1;
  return linux_walk::walk_below(
      fd,
      [&](int, const struct stat&, const std::string&, const struct stat& st) -> int {
        t.entries += 1;
        if (S_ISDIR(st.st_mode)) return linux_walk::kEnter;
        if (S_ISREG(st.st_mode)) t.bytes += static_cast<std::uint64_t>(st.st_size);
        return 0;
      },
      [](int, const std::string&, const struct stat&) { return 0; }, [](int, const struct stat&) { return 0; });
}

// Counts the entry `name` of `dir` (a link as itself).
int tally_at(int dir, const char* name, Tally& t) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    t.entries += 1;
    if (S_ISREG(st.st_mode)) t.bytes += static_cast<std::uint64_t>(st.st_size);
    return 0;
  }
  UniqueFd fd(::openat(dir, name, linux_open::kFolder));
  if (!fd.valid()) return errno;
  return tally_tree(fd.fd(), t);
}

// Copies the held entry, opened once; checks the copy against the source.
int copy_held(const HeldEntry& entry, const OpenDir& to_dir, const std::string& to) {
  const int parent = entry.parent.fd();
  const char* name = entry.name.c_str();
  const int out = to_dir.fd();
  if (entry.identity.is_link) {
    if (int err = copy_link_at(parent, name, out, to.c_str())) return err;
    struct stat now {};
    if (::fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    return linux_stat::is_entry(now, entry.identity) ? 0 : ESTALE;
  }
  const int flags = entry.identity.is_dir ? linux_open::kFolder : linux_open::kRead;
  UniqueFd in(::openat(parent, name, flags));
  if (!in.valid()) return (errno == ELOOP || errno == ENOTDIR) ? ESTALE : errno;
  struct stat st {};
  if (::fstat(in.fd(), &st) != 0) return errno;
  if (!linux_stat::is_entry(st, entry.identity)) return ESTALE;
  Tally made, source, copy;
  if (S_ISREG(st.st_mode)) {
    if (int err = copy_file_fd(in.fd(), st, out, to.c_str(), made)) return err;
    struct stat after {};
    if (::fstat(in.fd(), &after) != 0) return errno;
    source = {1, static_cast<std::uint64_t>(after.st_size)};
  } else if (S_ISDIR(st.st_mode)) {
    auto top = mount_facts_at(in.fd(), "");
    if (!top) return top.error();
    if (int err = copy_tree_fd(in.fd(), st, *top, out, to.c_str(), made)) return err;
    if (int err = tally_tree(in.fd(), source)) return err;
  } else {
    return ENOTSUP;
  }
  if (int err = tally_at(out, to.c_str(), copy)) return err;
  return (made == source && copy == source) ? 0 : EIO;
}

// EPERM when the entry `name` of `dir` ("" for `dir` itself) carries the
// immutable or append-only attribute, which no unlink gets past (nor one of
// an entry inside such a folder); 0 otherwise, or where the file system
// tells nothing of either.
int attribute_blocker(int dir, const char* name) {
  struct statx sx {};
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
  if (::statx(dir, name, flags, STATX_TYPE, &sx) != 0) return errno;
  constexpr std::uint64_t kFixed = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  return (sx.stx_attributes & sx.stx_attributes_mask & kFixed) ? EPERM : 0;
}

// Whether the process may unlink an entry owned by `owner` from the open
// folder `dir` (examined as `st`).
int may_unlink_from(int dir, const struct stat& st, uid_t owner) {
  if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
  const uid_t me = ::geteuid();
  if ((st.st_mode & S_ISVTX) && me != 0 && owner != me && st.st_uid != me) return EPERM;
  return 0;
}

// What keeps the remover from emptying the open folder `fd` (examined as
// `st`): it may write and search a folder it owns once it gives itself the
// permission. Walked one folder at a time (folder_cursor.h).
int emptying_blocker(int fd, const struct stat& st, const MountFacts& top) {
  const uid_t me = ::geteuid();
  auto readable = [&](int dir, const struct stat& dir_st) {
    return dir_st.st_uid == me || ::faccessat(dir, ".", R_OK, AT_EACCESS) == 0 ? 0 : errno;
  };
  if (int err = readable(fd, st)) return err;
  return linux_walk::walk_below(
      fd,
      [&](int dir, const struct stat& dir_st, const std::string& name, const struct stat& child) -> int {
        // The folder holds something: it must let that go.
        if (dir_st.st_uid != me && ::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return errno;
        if ((dir_st.st_mode & S_ISVTX) && me != 0 && child.st_uid != me && dir_st.st_uid != me) return EPERM;
        // An entry gone meanwhile is nothing to remove.
        if (int err = attribute_blocker(dir, name.c_str())) return err == ENOENT ? 0 : err;
        if (!S_ISDIR(child.st_mode)) return 0;
        // The remover opens a folder of its own after granting itself access.
        if (child.st_uid == me && ::faccessat(dir, name.c_str(), R_OK | X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
          return 0;
        return linux_walk::kEnter;
      },
      [&](int child, const std::string&, const struct stat& child_st) -> int {
        auto facts = mount_facts_at(child, "");
        if (!facts) return facts.error();
        if (crosses_mount(top, *facts)) return EBUSY;
        return readable(child, child_st);
      },
      [](int, const struct stat&) { return 0; });
}

}  // namespace

std::expected<void, int> rename_noreplace_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                             const std::string& to) {
  if (::renameat2(from_dir.fd(), from.c_str(), to_dir.fd(), to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return std::unexpected(errno);
}

std::expected<void, int> rename_over_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                        const std::string& to) {
  if (::renameat(from_dir.fd(), from.c_str(), to_dir.fd(), to.c_str()) == 0) return {};
  return std::unexpected(errno);
}

namespace {

// Whether the entry `name` of `dir` is the empty regular file `made`.
bool is_empty_file_at(int dir, const std::string& name, const struct stat& made) {
  struct stat there {};
  return ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
         there.st_ino == made.st_ino && there.st_dev == made.st_dev && there.st_size == 0;
}

// A file placed where the file system has neither RENAME_NOREPLACE nor
// hard links: the name is claimed by an empty file made for it (O_EXCL
// never replaces anything), and the file renamed over that empty file once
// it is found there still, empty, the instant before.
std::expected<void, int> place_over_empty_file(int in, const std::string& from, int out, const std::string& to) {
  UniqueFd made_fd(::openat(out, to.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!made_fd.valid()) return std::unexpected(errno);
  struct stat made {};
  if (::fstat(made_fd.fd(), &made) != 0) return std::unexpected(errno);
  act_point("linked");
  // Another entry under the name now is another program's: never replaced.
  if (!is_empty_file_at(out, to, made)) return std::unexpected(EEXIST);
  if (::renameat(in, from.c_str(), out, to.c_str()) == 0) return {};
  const int err = errno;
  if (is_empty_file_at(out, to, made)) (void)::unlinkat(out, to.c_str(), 0);
  return std::unexpected((err == EINVAL || err == EISDIR || err == ENOTDIR) ? EOPNOTSUPP : err);
}

}  // namespace

std::expected<void, int> place_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                  const std::string& to, bool is_dir) {
  const int in = from_dir.fd(), out = to_dir.fd();
  if (::renameat2(in, from.c_str(), out, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL) return std::unexpected(errno);
  if (!is_dir) {
    if (::linkat(in, from.c_str(), out, to.c_str(), 0) != 0) {
      const int err = errno;
      if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK)
        return place_over_empty_file(in, from, out, to);
      return std::unexpected(err);
    }
    act_point("linked");
    if (::unlinkat(in, from.c_str(), 0) == 0) return {};
    const int err = errno;
    (void)::unlinkat(out, to.c_str(), 0);
    return std::unexpected(err);
  }
  if (::mkdirat(out, to.c_str(), 0700) != 0) return std::unexpected(errno);
  act_point("linked");
  if (::renameat(in, from.c_str(), out, to.c_str()) == 0) return {};
  const int err = errno;
  // Only the empty folder made a moment ago can go again: rmdir never
  // takes a folder with anything in it.
  (void)::unlinkat(out, to.c_str(), AT_REMOVEDIR);
  return std::unexpected((err == EINVAL || err == ENOTDIR || err == EISDIR) ? EOPNOTSUPP : err);
}

std::expected<void, CallError> create_file_at(const OpenDir& dir, const std::string& name, std::string_view bytes) {
  UniqueFd out(::openat(dir.fd(), name.c_str(), linux_open::kNewFile, 0600));
  if (!out.valid()) return std::unexpected(CallError{"openat", errno});
  CallError failed{"write", write_all(out.fd(), bytes)};
  if (::close(out.release()) != 0 && !failed.error) failed = {"close", errno};
  if (!failed.error) return {};
  (void)::unlinkat(dir.fd(), name.c_str(), 0);
  return std::unexpected(failed);
}

std::expected<void, int> rename_exchange_at(const OpenDir& a_dir, const std::string& a, const OpenDir& b_dir,
                                            const std::string& b) {
  if (::renameat2(a_dir.fd(), a.c_str(), b_dir.fd(), b.c_str(), RENAME_EXCHANGE) == 0) return {};
  return std::unexpected(errno);
}

std::expected<void, int> write_file_at(const OpenDir& dir, const std::string& name, std::string_view bytes,
                                       bool replace) {
  // Written whole beside the name first, then renamed onto it: the name
  // never holds an empty or a part-written file, whatever ends the process.
  // The content reaches the disk before the rename, and the rename before
  // the call returns, so a machine that stops cannot leave the name holding
  // an empty file or the old text after the caller went on.
  const std::string temp = name + ".new";
  (void)::unlinkat(dir.fd(), temp.c_str(), 0);
  UniqueFd out(::openat(dir.fd(), temp.c_str(), linux_open::kNewFile, 0600));
  if (!out.valid()) return std::unexpected(errno);
  int err = write_all(out.fd(), bytes);
  if (!err && ::fsync(out.fd()) != 0) err = errno;
  const int closed = ::close(out.release());
  if (!err && closed != 0) err = errno;
  // Never replacing: the same ways as every move (a link where the file
  // system has no RENAME_NOREPLACE).
  if (!err && replace && ::renameat(dir.fd(), temp.c_str(), dir.fd(), name.c_str()) != 0) err = errno;
  if (!err && !replace)
    if (auto placed = place_at(dir, temp, dir, name, false); !placed) err = placed.error();
  if (err) {
    (void)::unlinkat(dir.fd(), temp.c_str(), 0);
    return std::unexpected(err);
  }
  if (::fsync(dir.fd()) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> copy_held_entry(const HeldEntry& entry, const OpenDir& to_dir, const std::string& to) {
  if (exists_at(to_dir, to)) return std::unexpected(EEXIST);
  if (int err = copy_held(entry, to_dir, to)) {
    // A half-made copy is taken away again (only when something was made).
    if (err != EEXIST)
      if (auto made = identity_at(to_dir, to)) (void)remove_tree_at(to_dir, to, *made);
    return std::unexpected(err);
  }
  return {};
}

std::expected<void, int> copy_entry_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                       const std::string& to) {
  auto parent = dup_folder(from_dir);
  if (!parent) return std::unexpected(parent.error());
  auto parent_path = held_folder_path(from_dir);
  if (!parent_path) return std::unexpected(parent_path.error());
  auto entry = hold_entry(std::move(*parent), std::move(*parent_path), from);
  if (!entry) return std::unexpected(entry.error());
  return copy_held_entry(*entry, to_dir, to);
}

std::optional<RemoveError> removal_blocker(const HeldEntry& entry) {
  if (auto mount = mount_within(entry)) return RemoveError{EBUSY, *mount, {}};
  struct stat parent {};
  if (::fstat(entry.parent.fd(), &parent) != 0) return RemoveError{errno, {}, {}};
  struct stat own {};
  if (::fstatat(entry.parent.fd(), entry.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return RemoveError{errno, {}, {}};
  if (int err = may_unlink_from(entry.parent.fd(), parent, own.st_uid)) return RemoveError{err, {}, {}};
  if (int err = attribute_blocker(entry.parent.fd(), "")) return RemoveError{err, {}, {}};
  if (int err = attribute_blocker(entry.parent.fd(), entry.name.c_str())) return RemoveError{err, {}, {}};
  if (!S_ISDIR(own.st_mode)) return std::nullopt;
  UniqueFd dir(::openat(entry.parent.fd(), entry.name.c_str(), linux_open::kFolder));
  if (!dir.valid()) {
    if (errno == EACCES && own.st_uid == ::geteuid()) return std::nullopt;
    return RemoveError{errno, {}, {}};
  }
  auto top = mount_facts_at(dir.fd(), "");
  if (!top) return RemoveError{top.error(), {}, {}};
  // A folder another program is filling and emptying meanwhile loses
  // entries under the walk (ENOENT): walked again a few times, and then
  // taken as it is, since what is gone blocks nothing.
  constexpr int kWalks = 3;
  for (int walk = 0; walk < kWalks; ++walk) {
    const int err = emptying_blocker(dir.fd(), own, *top);
    if (err == 0) return std::nullopt;
    if (err != ENOENT) return RemoveError{err, {}, {}};
  }
  return std::nullopt;
}

}  // namespace platform
