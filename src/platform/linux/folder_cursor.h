// The place of a depth-first walk in a folder tree, holding one folder open
// at a time below a top folder the caller keeps open, so a tree of any depth
// costs two descriptors, never one a level. Going down closes the folder
// left (unless it is the top); going back up reopens the parent through
// ".." of the child and checks it is the very folder left (device and
// inode), else reaches it again from the top by the names on the way, each
// checked the same way. Linux layer only; one thread.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// What a visit of walk_below gives for an entry besides 0 (go on) and an
// errno (stop with it): enter this folder.
inline constexpr int kEnter = -1;

// Walks the tree below the open folder `top` depth first with one folder
// open at a time (FolderCursor); each folder's names are read whole before
// any of them is acted on. For every entry, examined without following a
// link, `visit(dir, dir_st, name, st)` is called (`dir_st`: the folder
// holding it). A folder it answers kEnter for is opened without following
// anything and must still be what was examined (ESTALE); `enter(fd, name,
// st)` is called before its entries and `leave(fd, st)` after them. The
// first errno any of them gives ends the walk; 0 when it went through.
template <typename Visit, typename Enter, typename Leave>
int walk_below(int top, Visit&& visit, Enter&& enter, Leave&& leave) {
  struct Frame {
    std::vector<std::string> names;
    std::size_t next = 0;
    struct stat st {};
  };
  FolderCursor cursor(top);
  std::vector<Frame> frames(1);
  if (::fstat(top, &frames.back().st) != 0) return errno;
  auto read_names = [&](Frame& f) -> int {
    if (::lseek(cursor.fd(), 0, SEEK_SET) < 0) return errno;
    return linux_dirents::for_each_entry(cursor.fd(), [&](const linux_dirents::KernelDirent& e) {
      f.names.emplace_back(e.d_name);
      return true;
    });
  };
  if (int err = read_names(frames.back())) return err;
  for (;;) {
    if (frames.back().next == frames.back().names.size()) {
      if (frames.size() == 1) return 0;
      if (int err = leave(cursor.fd(), frames.back().st)) return err;
      frames.pop_back();
      if (int err = cursor.leave()) return err;
      continue;
    }
    Frame& f = frames.back();
    const std::string name = f.names[f.next++];
    struct stat st {};
    if (::fstatat(cursor.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    const int answer = visit(cursor.fd(), f.st, name, st);
    if (answer > 0) return answer;
    if (answer != kEnter) continue;
    int fd = ::openat(cursor.fd(), name.c_str(), linux_open::kFolder);
    if (fd < 0) return (errno == ELOOP || errno == ENOTDIR) ? ESTALE : errno;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
      ::close(fd);
      return ESTALE;
    }
    if (int err = enter(fd, name, opened)) {
      ::close(fd);
      return err;
    }
    cursor.enter(fd, name, opened);
    frames.emplace_back();
    frames.back().st = opened;
    if (int err = read_names(frames.back())) return err;
  }
}

}  // namespace platform::linux_walk
