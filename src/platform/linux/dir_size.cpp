#include "platform/dir_size.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <vector>

#include "platform/mounts.h"

namespace platform {
namespace {

std::uint64_t device_of(const struct stat& st) {
  return (std::uint64_t{major(st.st_dev)} << 32) | minor(st.st_dev);
}

// Sums one open folder's files and pushes its subfolders' paths (relative to
// the root) onto `stack`.
std::uint64_t sum_folder(DIR* dir, const std::string& rel, std::vector<std::string>& stack, const MountFacts& top) {
  std::uint64_t total = 0;
  const int fd = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode)) continue;
    if (!S_ISDIR(st.st_mode)) {
      total += static_cast<std::uint64_t>(st.st_size);
      continue;
    }
    // A mount point below the top (another disk, a bind mount) is not counted.
    auto facts = mount_facts_at(fd, e->d_name);
    if (!facts || crosses_mount(top, *facts)) continue;
    stack.push_back(rel.empty() ? std::string(name) : rel + "/" + std::string(name));
  }
  return total;
}

// Opens the folder at `rel` below `root` a piece at a time, so a path longer
// than the kernel takes in one call still opens; -1 when it cannot.
int open_below(int root, const std::string& rel) {
  constexpr std::size_t kPiece = 2048;
  if (rel.empty()) return ::dup(root);
  int at = root;
  std::size_t start = 0;
  int fd = -1;
  while (start < rel.size()) {
    std::size_t end = rel.size();
    if (end - start > kPiece) {
      end = rel.rfind('/', start + kPiece);
      if (end == std::string::npos || end <= start) end = rel.size();
    }
    std::string piece = rel.substr(start, end - start);
    fd = ::openat(at, piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (at != root) ::close(at);
    if (fd < 0) return -1;
    at = fd;
    start = end + 1;
  }
  return fd;
}

}  // namespace

std::uint64_t dir_size_recursive(const std::string& path) {
  struct stat st;
  if (::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISLNK(st.st_mode)) return 0;
  if (!S_ISDIR(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
  const auto pseudo = pseudo_filesystem_devices();
  if (pseudo.contains(device_of(st))) return 0;
  int root = ::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (root < 0) return 0;
  auto top = mount_facts_at(root, "");
  if (!top) {
    ::close(root);
    return 0;
  }
  // Folders waiting to be read, as paths below the root: a wide tree costs
  // memory, never file descriptors; only the root and one folder are open.
  std::vector<std::string> stack{""};
  std::uint64_t total = 0;
  while (!stack.empty()) {
    std::string rel = std::move(stack.back());
    stack.pop_back();
    int fd = open_below(root, rel);
    if (fd < 0) continue;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      continue;
    }
    total += sum_folder(dir, rel, stack, *top);
    ::closedir(dir);
  }
  ::close(root);
  return total;
}

}  // namespace platform
