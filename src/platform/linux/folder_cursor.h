// The place of a depth-first walk in a folder tree, holding one folder open
// at a time below a top folder the caller keeps open, so a tree of any depth
// costs two descriptors, never one a level. Going down closes the folder
// left (unless it is the top); going back up reopens the parent through
// ".." of the child and checks it is the very folder left (device and
// inode), else reaches it again from the top by the names on the way, each
// checked the same way. Linux layer only; one thread.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/dirents.h"
#include "platform/linux/no_follow.h"

namespace platform::linux_walk {

class FolderCursor {
 public:
  // `top` stays the caller's; it is never closed here.
  explicit FolderCursor(int top) : top_(top), fd_(top) {
    struct stat st {};
    if (::fstat(top, &st) == 0) levels_.push_back({{}, st.st_dev, st.st_ino});
    else levels_.push_back({{}, 0, 0});
  }
  FolderCursor(const FolderCursor&) = delete;
  FolderCursor& operator=(const FolderCursor&) = delete;
  ~FolderCursor() {
    if (fd_ != top_ && fd_ >= 0) ::close(fd_);
  }

  int fd() const { return fd_; }
  // 0 at the top.
  std::size_t depth() const { return levels_.size() - 1; }
  // The name of the current folder in its parent (empty at the top).
  const std::string& name() const { return levels_.back().name; }

  // Makes the open folder `child` (the entry `name` of the current folder,
  // examined as `st`) the current one; the cursor takes the descriptor.
  void enter(int child, std::string name, const struct stat& st) {
    if (fd_ != top_) ::close(fd_);
    fd_ = child;
    levels_.push_back({std::move(name), st.st_dev, st.st_ino});
  }

  // Goes back to the parent folder; gives 0 or errno: ESTALE when the
  // parent cannot be found again as it was (the cursor then holds nothing
  // but the top), or when the folder left no longer has its name there
  // (moved away meanwhile: the cursor holds the parent).
  int leave() {
    if (levels_.size() < 2) return EINVAL;
    const Level left = levels_.back();
    const Level& parent = levels_[levels_.size() - 2];
    int up = ::openat(fd_, "..", linux_open::kFolder);
    if (fd_ != top_) ::close(fd_);
    fd_ = -1;
    levels_.pop_back();
    if (up >= 0 && is(up, parent)) {
      fd_ = levels_.size() == 1 ? (::close(up), top_) : up;
      return still_there(left);
    }
    if (up >= 0) ::close(up);
    // The folder left was moved: the parent is reached again from the top.
    int cur = top_;
    for (std::size_t i = 1; i < levels_.size(); ++i) {
      int next = ::openat(cur, levels_[i].name.c_str(), linux_open::kFolder);
      if (cur != top_) ::close(cur);
      if (next < 0 || !is(next, levels_[i])) {
        if (next >= 0) ::close(next);
        levels_.resize(1);
        fd_ = top_;
        return ESTALE;
      }
      cur = next;
    }
    fd_ = cur;
    return still_there(left);
  }

 private:
  struct Level {
    std::string name;
    dev_t dev;
    ino_t ino;
  };
  // ESTALE unless the current folder's entry `level.name` is that folder.
  int still_there(const Level& level) const {
    struct stat st {};
    if (::fstatat(fd_, level.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return ESTALE;
    return st.st_dev == level.dev && st.st_ino == level.ino ? 0 : ESTALE;
  }
  static bool is(int fd, const Level& level) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == level.dev && st.st_ino == level.ino;
  }

  int top_;
  int fd_;
  std::vector<Level> levels_;
};

// What a visit gives for an entry besides 0 (go on) and an errno (end the
// walk with it): go into this folder.
inline constexpr int kEnter = -1;
// What `open` or `enter` gives for a folder the walk passes over and goes on.
inline constexpr int kPass = -2;

// The one walk over a tree of folders held open (the copy and its count,
// the remover, the check before a removal): depth first below the open
// folder `top`, with one folder open at a time (FolderCursor). Each folder's
// names are read whole before any of them is acted on; with rereads(), a
// folder is read again once its names are done, for names it did not have
// before (what another process added meanwhile), until none is new. Every
// entry is examined without following a link and handed to visit(); a
// folder it answers kEnter for is opened by open() (without following
// anything), must still be what was examined (ESTALE), and goes through
// enter(), its entries, leave() (in it), then left() (back in its parent).
// Each point gives 0 to go on or an errno that ends the walk; an ended walk
// hands every folder still entered to abandon(), deepest first, on its way
// back to the top. walk_tree gives 0 when it went through. One thread.
class TreeWalk {
 public:
  virtual ~TreeWalk() = default;
  // 0, kEnter for a folder to go into, or errno.
  virtual int visit(int dir, const struct stat& dir_st, const std::string& name, const struct stat& st) = 0;
  // The entry `name` of `dir` was gone before it could be examined.
  virtual int gone(int /*dir*/, const std::string& /*name*/) { return ENOENT; }
  // Opens the folder `name` of `dir` (examined as `st`): its descriptor, or
  // -1 with `err` (kPass: go on without it).
  virtual int open(int dir, const std::string& name, const struct stat& /*st*/, int& err) {
    const int fd = ::openat(dir, name.c_str(), linux_open::kFolder);
    if (fd < 0) err = (errno == ELOOP || errno == ENOTDIR) ? ESTALE : errno;
    return fd;
  }
  // 0, kPass (the walk closes `fd` and goes on), or errno.
  virtual int enter(int /*fd*/, const std::string& /*name*/, const struct stat& /*st*/) { return 0; }
  virtual int leave(int /*fd*/, const struct stat& /*st*/) { return 0; }
  virtual int left(int /*dir*/, const std::string& /*name*/) { return 0; }
  // Going back up failed with `err` (the folder left was moved away): 0 to
  // go on in its parent when the cursor still holds it.
  virtual int lost(int err) { return err; }
  // A folder that open() gave and that is not walked to its end: not the
  // folder examined after all, or the walk ended in it.
  virtual void abandon(int /*fd*/, const struct stat& /*st*/) {}
  virtual bool rereads() const { return false; }
  // False when visit() needs of an entry that is no folder only its kind:
  // the kernel's listing gives it, and the entry is not examined again
  // (one call fewer per file of a large tree).
  virtual bool examines() const { return true; }
};

// The mode bits of a kind the kernel's listing gives; 0 when it gives none.
inline mode_t mode_of_type(unsigned char type) {
  switch (type) {
    case DT_REG: return S_IFREG;
    case DT_LNK: return S_IFLNK;
    case DT_FIFO: return S_IFIFO;
    case DT_SOCK: return S_IFSOCK;
    case DT_CHR: return S_IFCHR;
    case DT_BLK: return S_IFBLK;
    default: return 0;  // DT_DIR is examined; DT_UNKNOWN says nothing
  }
}

inline int walk_tree(int top, TreeWalk& walk) {
  struct Frame {
    std::vector<std::string> names;
    std::vector<unsigned char> types;  // the listing's kind of each name
    std::size_t next = 0;
    std::set<std::string> seen;  // with rereads(): every name handed out
    struct stat st {};
  };
  FolderCursor cursor(top);
  std::vector<Frame> frames(1);
  if (::fstat(top, &frames.back().st) != 0) return errno;
  auto read_names = [&](Frame& f) -> int {
    f.names.clear();
    f.types.clear();
    f.next = 0;
    if (::lseek(cursor.fd(), 0, SEEK_SET) < 0) return errno;
    return linux_dirents::for_each_entry(cursor.fd(), [&](const linux_dirents::KernelDirent& e) {
      if (walk.rereads() && f.seen.contains(e.d_name)) return true;
      f.names.emplace_back(e.d_name);
      f.types.push_back(e.d_type);
      return true;
    });
  };
  // Ends the walk with `err`, handing each folder still entered to
  // abandon() while the cursor still stands in it.
  auto end = [&](int err) {
    while (frames.size() > 1 && cursor.depth() + 1 == frames.size()) {
      walk.abandon(cursor.fd(), frames.back().st);
      frames.pop_back();
      (void)cursor.leave();
    }
    return err;
  };
  if (int err = read_names(frames.back())) return err;
  for (;;) {
    Frame& f = frames.back();
    if (f.next == f.names.size()) {
      if (walk.rereads() && !f.names.empty()) {
        if (int err = read_names(f)) return end(err);
        if (!f.names.empty()) continue;
      }
      if (frames.size() == 1) return 0;
      const int done = walk.leave(cursor.fd(), f.st);
      const std::string name = cursor.name();
      frames.pop_back();
      const int up = cursor.leave();
      if (done) return end(done);
      if (int err = up) {
        if (int kept = walk.lost(err)) return end(kept);
        if (cursor.depth() + 1 != frames.size()) return end(err);
        continue;
      }
      if (int err = walk.left(cursor.fd(), name)) return end(err);
      continue;
    }
    const std::string name = f.names[f.next];
    const mode_t listed = walk.examines() ? 0 : mode_of_type(f.types[f.next]);
    ++f.next;
    if (walk.rereads()) f.seen.insert(name);
    struct stat st {};
    st.st_mode = listed;
    if (!listed && ::fstatat(cursor.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno == ENOENT ? walk.gone(cursor.fd(), name) : errno;
      if (err) return end(err);
      continue;
    }
    const int answer = walk.visit(cursor.fd(), f.st, name, st);
    if (answer > 0) return end(answer);
    if (answer != kEnter) continue;
    int err = 0;
    const int fd = walk.open(cursor.fd(), name, st, err);
    if (fd < 0) {
      if (err == kPass) continue;
      return end(err);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
      walk.abandon(fd, opened);
      ::close(fd);
      return end(ESTALE);
    }
    if (int refused = walk.enter(fd, name, opened)) {
      ::close(fd);
      if (refused == kPass) continue;
      return end(refused);
    }
    cursor.enter(fd, name, opened);
    frames.emplace_back();
    frames.back().st = opened;
    if (int e = read_names(frames.back())) return end(e);
  }
}

// walk_tree with the three points most walks need: `visit(dir, dir_st,
// name, st)`, `enter(fd, name, st)` before a folder's entries and
// `leave(fd, st)` after them.
template <typename Visit, typename Enter, typename Leave>
int walk_below(int top, Visit&& visit, Enter&& enter, Leave&& leave) {
  struct Walk : TreeWalk {
    Visit& v;
    Enter& e;
    Leave& l;
    Walk(Visit& v, Enter& e, Leave& l) : v(v), e(e), l(l) {}
    int visit(int dir, const struct stat& dir_st, const std::string& name, const struct stat& st) override {
      return v(dir, dir_st, name, st);
    }
    int enter(int fd, const std::string& name, const struct stat& st) override { return e(fd, name, st); }
    int leave(int fd, const struct stat& st) override { return l(fd, st); }
  } walk(visit, enter, leave);
  return walk_tree(top, walk);
}

}  // namespace platform::linux_walk
