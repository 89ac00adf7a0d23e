#include "platform/browser_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/folders.h"

namespace platform {
namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Closes the descriptor it holds when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// The open parent folder of the last component of `rel` and that component.
struct Parent {
  int fd = -1;  // owned by the caller's Fd
  std::string name;
  int error = 0;  // ELOOP: a link (or no folder) on the way; else errno
};

bool not_a_folder_at(int dirfd, const char* name) {
  struct stat st {};
  return ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
}

Parent open_parent(const std::string& root, std::string_view rel) {
  Parent out;
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    out.error = errno;
    return out;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t slash = rel.find('/', start);
    std::string name(rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (name.empty() || name == "." || name == "..") {
      ::close(fd);
      out.error = EINVAL;
      return out;
    }
    if (slash == std::string_view::npos) {
      out.fd = fd;
      out.name = std::move(name);
      return out;
    }
    int next = ::openat(fd, name.c_str(), kDirFlags);
    if (next < 0) {
      int err = errno;
      // A link, or anything else that is not a real folder, stops the walk.
      out.error = (err == ELOOP || err == ENOTDIR || not_a_folder_at(fd, name.c_str())) ? ELOOP : err;
      ::close(fd);
      return out;
    }
    ::close(fd);
    fd = next;
    start = slash + 1;
  }
}

bool is_dot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

// One open folder of the removal walk and its name in the folder below it on the stack.
struct Frame {
  DIR* dir = nullptr;
  std::string name;
};

// Removes everything inside the open folder `top` (on device `dev`), going
// on past failures; the first errno is the result. `top` stays open.
int empty_tree(int top, dev_t dev) {
  int first = 0;
  auto fail = [&](int err) {
    if (!first) first = err;
  };
  int dup = ::fcntl(top, F_DUPFD_CLOEXEC, 0);
  DIR* root_dir = dup < 0 ? nullptr : ::fdopendir(dup);
  if (!root_dir) {
    if (dup >= 0) ::close(dup);
    return errno;
  }
  std::vector<Frame> stack{{root_dir, {}}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    errno = 0;
    dirent* e = ::readdir(f.dir);
    if (!e) {
      if (errno) fail(errno);
      Frame done = std::move(stack.back());
      stack.pop_back();
      ::closedir(done.dir);
      if (!stack.empty() && ::unlinkat(::dirfd(stack.back().dir), done.name.c_str(), AT_REMOVEDIR) != 0) fail(errno);
      continue;
    }
    if (is_dot(e->d_name)) continue;
    const int fd = ::dirfd(f.dir);
    struct stat st {};
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      fail(errno);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (::unlinkat(fd, e->d_name, 0) != 0) fail(errno);
      continue;
    }
    if (st.st_dev != dev) {
      fail(EBUSY);  // a mount point: never entered
      continue;
    }
    int child = ::openat(fd, e->d_name, kDirFlags);
    DIR* child_dir = child < 0 ? nullptr : ::fdopendir(child);
    if (!child_dir) {
      fail(errno);
      if (child >= 0) ::close(child);
      continue;
    }
    stack.push_back(Frame{child_dir, e->d_name});
  }
  return first;
}

}  // namespace

ItemState probe_below(const std::string& root, std::string_view rel) {
  Parent p = open_parent(root, rel);
  if (p.error) return p.error == ELOOP ? ItemState::through_link : ItemState::absent;
  Fd parent(p.fd);
  struct stat st {};
  return ::fstatat(parent.get(), p.name.c_str(), &st, 0) == 0 ? ItemState::present : ItemState::absent;
}

std::expected<void, int> remove_below(const std::string& root, std::string_view rel) {
  Parent p = open_parent(root, rel);
  if (p.error) return std::unexpected(p.error);
  Fd parent(p.fd);
  struct stat st {};
  if (::fstatat(parent.get(), p.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::unexpected(errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(parent.get(), p.name.c_str(), 0) != 0) return std::unexpected(errno);
    return {};
  }
  Fd dir(::openat(parent.get(), p.name.c_str(), kDirFlags));
  if (dir.get() < 0) return std::unexpected(errno);
  struct stat own {};
  if (::fstat(dir.get(), &own) != 0) return std::unexpected(errno);
  if (int err = empty_tree(dir.get(), own.st_dev)) return std::unexpected(err);
  dir.reset(-1);
  if (::unlinkat(parent.get(), p.name.c_str(), AT_REMOVEDIR) != 0) return std::unexpected(errno);
  return {};
}

std::optional<std::string> read_link_text(const std::string& path) {
  std::string buf(256, '\0');
  while (true) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

bool process_present(std::uint64_t pid) {
  if (pid == 0) return false;
  struct stat st {};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

std::optional<std::string> find_program_on_path(std::string_view program) {
  if (program.empty() || program.find('/') != std::string_view::npos) return std::nullopt;
  auto path = get_env("PATH");
  if (!path) return std::nullopt;
  std::size_t start = 0;
  while (start <= path->size()) {
    std::size_t colon = path->find(':', start);
    std::string dir = path->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    start = colon == std::string::npos ? path->size() + 1 : colon + 1;
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate = dir + "/" + std::string(program);
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> desktop_entry_dirs() {
  constexpr std::string_view kApplications = "/applications";
  std::vector<std::string> out;
  if (auto data = data_dir()) out.push_back(data->string() + std::string(kApplications));
  auto dirs = get_env("XDG_DATA_DIRS");
  std::string list = dirs && !dirs->empty() ? *dirs : std::string("/usr/local/share:/usr/share");
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t colon = list.find(':', start);
    std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    start = colon == std::string::npos ? list.size() + 1 : colon + 1;
    if (!dir.empty() && dir[0] == '/') out.push_back(dir + std::string(kApplications));
  }
  return out;
}

}  // namespace platform
