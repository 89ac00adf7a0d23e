/*
 * Looks up entries below a root folder one component at a time, and answers small questions about
 * links, processes, programs and desktop entry folders. The walk in open_parent keeps each folder
 * open and opens the next relative to it, so a folder renamed meanwhile cannot redirect the steps
 * already taken. The probe and the hold both start from that walk and differ in what they do with
 * the last name.
 */
#include "platform/browser_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/folders.h"
#include "platform/held_path.h"
#include "platform/linux/no_follow.h"

namespace platform {
namespace {


// The open parent folder of the last component of `rel` and that component.
struct Parent {
  OpenDir dir;
  std::string name;
  int error = 0;  // ELOOP: a link (or no folder) on the way; else errno
};

bool not_a_folder_at(int dirfd, const char* name) {
  struct stat st {};
  return ::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode);
}

// For "a/b/c" this opens a, then b from a, and returns b's descriptor with the name "c", which is
// itself not checked. An empty path, a doubled or trailing slash, "." and ".." all give EINVAL, so
// the walk cannot climb above the root.
Parent open_parent(const std::string& root, std::string_view rel) {
  Parent out;
  // The root may itself be reached through a link; only the components below it are held to being
  // real folders.
  OpenDir dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    out.error = errno;
    return out;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t slash = rel.find('/', start);
    std::string name(rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (name.empty() || name == "." || name == "..") {
      out.error = EINVAL;
      return out;
    }
    if (slash == std::string_view::npos) {
      out.dir = std::move(dir);
      out.name = std::move(name);
      return out;
    }
    OpenDir next(::openat(dir.fd(), name.c_str(), linux_open::kFolder));
    if (!next.valid()) {
      // Saved first, since the fstatat in not_a_folder_at can overwrite errno.
      int err = errno;
      // A link, or anything else that is not a real folder, stops the walk.
      out.error = (err == ELOOP || err == ENOTDIR || not_a_folder_at(dir.fd(), name.c_str())) ? ELOOP : err;
      return out;
    }
    dir = std::move(next);
    start = slash + 1;
  }
}

}  // namespace

ItemState probe_below(const std::string& root, std::string_view rel) {
  Parent p = open_parent(root, rel);
  if (p.error) return p.error == ELOOP ? ItemState::through_link : ItemState::absent;
  struct stat st {};
  // Flags of 0 follow a link in the last place, so a dangling one counts as absent.
  return ::fstatat(p.dir.fd(), p.name.c_str(), &st, 0) == 0 ? ItemState::present : ItemState::absent;
}

std::expected<HeldEntry, int> hold_below(const std::string& root, std::string_view rel) {
  Parent p = open_parent(root, rel);
  if (p.error) return std::unexpected(p.error);
  return hold_entry(std::move(p.dir), {}, std::move(p.name));
}

std::optional<std::string> read_link_text(const std::string& path) {
  std::string buf(256, '\0');
  while (true) {
    ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    // readlink cuts silently and adds no terminator, so a result that fills the buffer may be
    // incomplete and is read again at twice the size.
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
    // Empty and relative PATH entries are skipped, so the current folder is never searched.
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
    // One past the end stops the loop after the last piece.
    start = colon == std::string::npos ? list.size() + 1 : colon + 1;
    if (!dir.empty() && dir[0] == '/') out.push_back(dir + std::string(kApplications));
  }
  return out;
}

}  // namespace platform
