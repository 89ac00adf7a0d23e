#include "platform/file_moves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/held_path.h"
#include "platform/linux/dirents.h"
#include "platform/remover.h"

namespace platform {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

int write_all(int out, const char* data, ssize_t size) {
  for (ssize_t done = 0; done < size;) {
    ssize_t w = ::write(out, data + done, size - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += w;
  }
  return 0;
}

int copy_content(int in, int out) {
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) return 0;
    if (n > 0) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;
  }
  // No in-kernel copy between these file systems: plain reads and writes.
  std::vector<char> buf(1 << 20);
  for (;;) {
    ssize_t r = ::read(in, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return 0;
    if (int err = write_all(out, buf.data(), r)) return err;
  }
}

int copy_file_at(int from_dir, const char* from, int to_dir, const char* to, mode_t mode) {
  Fd in(::openat(from_dir, from, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) return errno;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return ENOTSUP;  // swapped since it was examined
  Fd out(::openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777));
  if (out.fd < 0) return errno;
  int err = copy_content(in.fd, out.fd);
  int closed = ::close(out.fd);
  out.fd = -1;
  return err ? err : (closed != 0 ? errno : 0);
}

int copy_link_at(int from_dir, const char* from, int to_dir, const char* to) {
  std::vector<char> target(4096);
  for (;;) {
    ssize_t n = ::readlinkat(from_dir, from, target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < target.size()) {
      std::string text(target.data(), n);
      return ::symlinkat(text.c_str(), to_dir, to) == 0 ? 0 : errno;
    }
    target.resize(target.size() * 2);
  }
}

int copy_any_at(int from_dir, const char* from, int to_dir, const char* to);

int copy_dir_at(int from_dir, const char* from, int to_dir, const char* to, mode_t mode) {
  Fd src(::openat(from_dir, from, kFolderFlags));
  if (src.fd < 0) return errno == ENOTDIR ? ELOOP : errno;
  if (::mkdirat(to_dir, to, 0700) != 0) return errno;
  Fd dst(::openat(to_dir, to, kFolderFlags));
  if (dst.fd < 0) return errno;
  int err = 0;
  int read_err = linux_dirents::for_each_entry(src.fd, [&](const linux_dirents::KernelDirent& e) {
    err = copy_any_at(src.fd, e.d_name, dst.fd, e.d_name);
    return err == 0;
  });
  if (err) return err;
  if (read_err) return read_err;
  return ::fchmod(dst.fd, mode & 07777) == 0 ? 0 : errno;
}

int copy_any_at(int from_dir, const char* from, int to_dir, const char* to) {
  struct stat st {};
  if (::fstatat(from_dir, from, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return copy_link_at(from_dir, from, to_dir, to);
  if (S_ISDIR(st.st_mode)) return copy_dir_at(from_dir, from, to_dir, to, st.st_mode);
  if (S_ISREG(st.st_mode)) return copy_file_at(from_dir, from, to_dir, to, st.st_mode);
  return ENOTSUP;
}

}  // namespace

std::expected<void, int> rename_noreplace_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                             const std::string& to) {
  if (::renameat2(from_dir.fd(), from.c_str(), to_dir.fd(), to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return std::unexpected(errno);
}

std::expected<void, int> copy_entry_at(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                       const std::string& to) {
  if (exists_at(to_dir, to)) return std::unexpected(EEXIST);
  if (int err = copy_any_at(from_dir.fd(), from.c_str(), to_dir.fd(), to.c_str())) {
    // A half-made copy is taken away again (only when something was made).
    if (err != EEXIST && exists_at(to_dir, to)) {
      auto parent = dup_folder(to_dir);
      auto parent_path = held_folder_path(to_dir);
      if (parent && parent_path)
        if (auto made = hold_entry(std::move(*parent), std::move(*parent_path), to)) (void)remove_entry(*made);
    }
    return std::unexpected(err);
  }
  return {};
}

}  // namespace platform

namespace platform {

std::expected<std::vector<std::string>, int> entry_names(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  DIR* d = ::fdopendir(fd);
  if (!d) {
    int err = errno;
    ::close(fd);
    return std::unexpected(err);
  }
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
    errno = 0;
  }
  int err = errno;
  ::closedir(d);
  if (err) return std::unexpected(err);
  return names;
}

}  // namespace platform
