/*
 * Turns the raw directory records of an open folder into entries with a kind and, where asked for,
 * a size. read_dir_entries passes each record through describe, which makes a stat call only when
 * the record alone can't answer. entry_names builds on it to collect bare names from a path.
 */
#include "platform/dir_walk.h"

#include "platform/linux/dirents.h"
#include "platform/env.h"
#include "platform/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <fmt/format.h>

namespace platform {

namespace {

// A link is described itself, not its target, no automount is triggered by looking, and a network
// file system may answer from cached attributes.
constexpr int kStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;

RawKind kind_of_mode(unsigned mode) {
  if (S_ISDIR(mode)) return RawKind::directory;
  if (S_ISLNK(mode)) return RawKind::link;
  if (S_ISREG(mode)) return RawKind::file;
  return RawKind::other;
}

// Type and size of one entry; false when its metadata cannot be read.
bool stat_entry(int dir_fd, const char* name, RawEntry& entry) {
  struct statx sx;
  if (statx(dir_fd, name, kStatFlags, STATX_TYPE | STATX_SIZE, &sx) != 0) return false;
  entry.kind = kind_of_mode(sx.stx_mode);
  entry.size = entry.kind == RawKind::directory || entry.kind == RawKind::link ? 0 : sx.stx_size;
  return true;
}

// Fills `entry` from the kernel record; sizes only where they count.
bool describe(int dir_fd, const linux_dirents::KernelDirent& record, EntryDetail detail, RawEntry& entry) {
  switch (record.d_type) {
    case DT_DIR: entry.kind = RawKind::directory; return true;
    case DT_LNK: entry.kind = RawKind::link; return true;
    // Some file systems leave the type out, so even a names-only listing needs a stat here.
    // Without a kind the entry is dropped if that stat fails.
    case DT_UNKNOWN: return stat_entry(dir_fd, record.d_name, entry);
    default:
      entry.kind = record.d_type == DT_REG ? RawKind::file : RawKind::other;
      if (detail == EntryDetail::names) return true;
      // A file that vanished since the listing still counts, with no bytes.
      if (!stat_entry(dir_fd, record.d_name, entry)) entry.size = 0;
      return true;
  }
}

}  // namespace

int read_dir_entries(const OpenDir& dir, const std::function<bool(const RawEntry&)>& each, EntryDetail detail) {
  return linux_dirents::for_each_entry(dir.fd(), [&](const linux_dirents::KernelDirent& record) {
    RawEntry entry;
    entry.name = record.d_name;
    // An entry that can't be described is skipped with true, since false would end the listing
    // early and still report success.
    if (!describe(dir.fd(), record, detail, entry)) return true;
    return each(entry);
  });
}

std::expected<std::vector<std::string>, std::string> entry_names(const std::string& path, bool follow_link) {
  auto dir = open_dir(path, follow_link);
  if (!dir) return std::unexpected(fmt::format("{}: {}", kOpenCall, os_error_text(dir.error())));
  std::vector<std::string> names;
  const int err = read_dir_entries(
      *dir,
      [&](const RawEntry& entry) {
        names.emplace_back(entry.name);
        return true;
      },
      EntryDetail::names);
  // A read that fails midway discards the names gathered so far, so a caller never takes a partial
  // list for a complete one.
  if (err != 0) return std::unexpected(fmt::format("{}: {}", kReadCall, os_error_text(err)));
  return names;
}

}  // namespace platform
