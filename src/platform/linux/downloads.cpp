/*
 * Puts finished files into a folder under a suggested name without replacing anything already
 * there. The content first gets a random temporary name; only when it is complete does
 * link_under_free_name give it the wanted name or a numbered variant. save_new_file starts from
 * bytes in memory, while move_in_under_free_name starts from a staged file and copies it only when
 * it lies on another file system. Both finish through the same linking step, and the temporary or
 * staged name is unlinked on success and on failure alike once the work on it has begun.
 */
#include "platform/downloads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include <fmt/format.h>

#include "platform/held_path.h"
#include "platform/env.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/linux/no_follow.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxNumbered = 10'000;
constexpr int kTempAttempts = 100;

std::string failure(std::string_view what, int err) { return fmt::format("{}: {}", what, os_error_text(err)); }

std::string random_suffix() {
  // One generator per thread needs no lock and is seeded once.
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  return fmt::format("{:016x}", gen());
}

std::string temp_name() { return fmt::format(".vantorel-{}.part", random_suffix()); }

// Gives a hard link's name to the file; where the file system has no hard
// links, a rename that refuses to replace does the same.
int link_without_replacing(const fs::path& from, const fs::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  int err = errno;
  // These errors can mean that hard links are not possible here, so the rename is tried. Others,
  // above all EEXIST for a taken name and EXDEV for another file system, go back unchanged because
  // the callers act on them.
  if (err != EPERM && err != EOPNOTSUPP && err != EMLINK && err != ENOSYS) return err;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int second = errno;
  // EINVAL here usually means the file system doesn't support the no-replace flag, so the link's
  // error is the more useful one to report.
  return second == EINVAL ? err : second;
}

}  // namespace

// Reduces a suggested name to one path component: "a/b\c.txt" gives "c.txt". A name that ends in a
// separator leaves nothing and becomes "download", as do "." and "..".
std::string plain_file_name(std::string_view suggested) {
  auto cut = suggested.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? suggested : suggested.substr(cut + 1);
  std::string out;
  for (char c : last) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
    // letters would be dropped as control characters.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
  }
  if (out.empty() || out == "." || out == "..") return "download";
  return out;
}

std::string numbered_name(std::string_view name, int n) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return fmt::format("{} ({})", name, n);
  return fmt::format("{} ({}){}", name.substr(0, dot), n, name.substr(dot));
}

// Leaves an empty, closed file behind, which the caller must fill and remove. A name already taken
// draws a new one, up to kTempAttempts times; any other error ends the search at once.
std::expected<fs::path, std::string> create_temp_file_in(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::unexpected(failure("mkdir", ec.value()));
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    fs::path temp = dir / temp_name();
    int fd = ::open(temp.c_str(), linux_open::kNewFile, 0644);
    if (fd >= 0) {
      ::close(fd);
      return temp;
    }
    if (errno != EEXIST) return std::unexpected(failure("open", errno));
  }
  return std::unexpected(failure("open", EEXIST));
}

namespace {

// Gives `from` the name `name` in `dir`, or the first free numbered one.
// Error: the errno of the first failure that is not a taken name.
std::expected<fs::path, int> link_under_free_name(const fs::path& from, const fs::path& dir, std::string_view name) {
  std::string plain = plain_file_name(name);
  int err = EEXIST;
  // Linking is itself the test for a free name, so another process can't take the name between a
  // check and its use. The plain name is followed by (1) to (10000); if all are taken, EEXIST is
  // returned.
  for (int n = 0; n <= kMaxNumbered && err == EEXIST; ++n) {
    fs::path target = dir / (n == 0 ? plain : numbered_name(plain, n));
    err = link_without_replacing(from, target);
    if (err == 0) return target;
  }
  return std::unexpected(err);
}

// Copies `staged` to a new temporary name of `dir`; gives that name.
std::expected<std::string, std::string> copy_into(const fs::path& staged, const fs::path& dir) {
  auto from = open_dir(staged.parent_path().string(), false);
  if (!from) return std::unexpected(failure("open", from.error()));
  // The target folder may be reached through a link, unlike the staged file's folder above.
  auto to = open_dir(dir.string(), true);
  if (!to) return std::unexpected(failure("open", to.error()));
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    std::string name = temp_name();
    auto copied = copy_entry_at(*from, staged.filename().string(), *to, name);
    if (copied) return name;
    if (copied.error() != EEXIST) return std::unexpected(failure("copy", copied.error()));
  }
  return std::unexpected(failure("copy", EEXIST));
}

}  // namespace

// Consumes `temp`: the name is gone afterwards even if linking failed, so a caller can't retry
// with the same file. It must lie in the folder where the final name is wanted.
std::expected<fs::path, std::string> link_in_under_free_name(const fs::path& temp, std::string_view name) {
  auto linked = link_under_free_name(temp, temp.parent_path(), name);
  // The rename fallback moved the file already; a link leaves the temporary name to remove.
  ::unlink(temp.c_str());
  if (!linked) return std::unexpected(failure("link", linked.error()));
  return *linked;
}

std::expected<fs::path, std::string> move_in_under_free_name(const fs::path& staged, const fs::path& dir,
                                                             std::string_view name) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    ::unlink(staged.c_str());
    return std::unexpected(failure("mkdir", ec.value()));
  }
  auto linked = link_under_free_name(staged, dir, name);
  // EXDEV is the one failure that still needs the staged file, for the copy below. Any other
  // outcome ends here and removes it.
  if (linked || linked.error() != EXDEV) {
    ::unlink(staged.c_str());
    if (!linked) return std::unexpected(failure("link", linked.error()));
    return *linked;
  }
  // Another file system: the bytes go into a temporary file of `dir` first.
  auto copied = copy_into(staged, dir);
  ::unlink(staged.c_str());
  if (!copied) return std::unexpected(copied.error());
  // The copy gets its final name only once complete, so a half-copied file never shows under it.
  return link_in_under_free_name(dir / *copied, name);
}

std::expected<fs::path, std::string> save_new_file(const fs::path& dir, std::string_view name,
                                                   std::string_view bytes) {
  auto temp = create_temp_file_in(dir);
  if (!temp) return std::unexpected(temp.error());
  int fd = ::open(temp->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  std::string error;
  if (fd < 0) {
    error = failure("open", errno);
  } else {
    if (int err = write_all(fd, bytes)) error = failure("write", err);
    // The data is flushed before the file gets its final name, so that a crash is less likely to
    // leave that name on missing content.
    if (error.empty() && ::fsync(fd) != 0) error = failure("fsync", errno);
    // The descriptor is closed even after an earlier error, but the first error is the one
    // reported.
    if (::close(fd) != 0 && error.empty()) error = failure("close", errno);
  }
  if (!error.empty()) {
    ::unlink(temp->c_str());
    return std::unexpected(error);
  }
  return link_in_under_free_name(*temp, name);
}

}  // namespace platform
