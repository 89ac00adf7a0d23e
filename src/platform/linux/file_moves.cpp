#include "platform/file_moves.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/remover.h"

namespace platform {
namespace {

int copy_file_content(const std::string& from, const std::string& to, mode_t mode) {
  int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return errno;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return err;
  }
  int err = 0;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      err = errno;
      break;
    }
    // No in-kernel copy between these file systems: plain reads and writes.
    std::vector<char> buf(1 << 20);
    for (;;) {
      ssize_t r = ::read(in, buf.data(), buf.size());
      if (r < 0) {
        err = errno;
        break;
      }
      if (r == 0) break;
      for (ssize_t done = 0; done < r;) {
        ssize_t w = ::write(out, buf.data() + done, r - done);
        if (w < 0) {
          err = errno;
          break;
        }
        done += w;
      }
      if (err) break;
    }
    break;
  }
  if (::close(out) != 0 && !err) err = errno;
  ::close(in);
  return err;
}

int copy_link(const std::string& from, const std::string& to) {
  std::vector<char> target(4096);
  for (;;) {
    ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    if (static_cast<std::size_t>(n) < target.size()) {
      std::string text(target.data(), n);
      return ::symlink(text.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    target.resize(target.size() * 2);
  }
}

int copy_any(const std::string& from, const std::string& to);

int copy_dir(const std::string& from, const std::string& to, mode_t mode) {
  if (::mkdir(to.c_str(), 0700) != 0) return errno;
  std::error_code ec;
  std::filesystem::directory_iterator it(from, ec), end;
  if (ec) return ec.value();
  for (; it != end; it.increment(ec)) {
    if (ec) return ec.value();
    std::string name = it->path().filename().string();
    if (int err = copy_any(from + "/" + name, to + "/" + name)) return err;
  }
  if (ec) return ec.value();
  return ::chmod(to.c_str(), mode & 07777) == 0 ? 0 : errno;
}

int copy_any(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (S_ISLNK(st.st_mode)) return copy_link(from, to);
  if (S_ISDIR(st.st_mode)) return copy_dir(from, to, st.st_mode);
  if (S_ISREG(st.st_mode)) return copy_file_content(from, to, st.st_mode);
  return ENOTSUP;
}

}  // namespace

std::expected<void, int> rename_noreplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  return std::unexpected(errno);
}

std::expected<void, int> copy_entry(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return std::unexpected(EEXIST);
  if (int err = copy_any(from, to)) {
    // A half-made copy is taken away again (only when something was made).
    if (err != EEXIST && ::lstat(to.c_str(), &st) == 0) (void)remove_path(to);
    return std::unexpected(err);
  }
  return {};
}

std::expected<void, int> make_dirs(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.value());
  return {};
}

std::expected<void, int> unlink_entry(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return std::unexpected(errno);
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
