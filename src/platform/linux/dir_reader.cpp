#include "platform/dir_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/linux/stat_forms.h"
#include "platform/linux/dirents.h"
#include "platform/utf8.h"
#include "platform/linux/no_follow.h"

namespace platform {

namespace {

// An entry's metadata is its own (a link is the link), read without waiting
// on a remote file system or setting off an automount.
constexpr int kEntryStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
// The same asked of the file system itself (ListTarget::fresh_details).
constexpr int kFreshEntryStatFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_FORCE_SYNC;
constexpr long kFuseMagic = 0x65735546;

// The flags that read the entries of the folder open as `fd`: fresh where
// asked and the folder's volume is a FUSE one, whose kernel side answers
// from a cache (set by its own writes and kept about a second) that the
// driver's own details may differ from. Asked of each folder, so a volume
// mounted in another's place is judged as itself.
int entry_stat_flags(int fd, bool fresh) {
  if (!fresh) return kEntryStatFlags;
  struct statfs st {};
  return ::fstatfs(fd, &st) == 0 && st.f_type == kFuseMagic ? kFreshEntryStatFlags : kEntryStatFlags;
}
constexpr unsigned kStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_INO;

void fill_from_statx(const struct statx& sx, EntryKind& kind, std::uint64_t& size, std::uint64_t& mtime,
                     std::uint64_t& device, std::uint64_t& inode) {
  kind = linux_stat::kind_of_mode(sx.stx_mode);
  size = sx.stx_size;
  mtime = sx.stx_mtime.tv_sec > 0 ? static_cast<std::uint64_t>(sx.stx_mtime.tv_sec) : 0;
  device = linux_stat::device_of(sx);
  inode = sx.stx_ino;
}

void fill_ctime(const struct statx& sx, DirEntry& entry) {
  entry.ctime = sx.stx_ctime.tv_sec > 0 ? static_cast<std::uint64_t>(sx.stx_ctime.tv_sec) : 0;
  entry.ctime_nsec = entry.ctime > 0 ? sx.stx_ctime.tv_nsec : 0;
}

// Every entry of the folder open as `fd`, through the one batch loop;
// `hooks` (when given) between its calls. Gives 0 or the errno of the
// failing read.
template <typename Each>
int read_entries_of(int fd, Each&& each, ListingHooks* hooks) {
  linux_dirents::BatchBuffer batch;
  return linux_dirents::for_each_entry_in(
      fd, batch.data(), each, [&] { return hooks == nullptr || hooks->keep_going(); },
      [&] {
        if (hooks != nullptr) hooks->after_call(kReadCall);
      });
}

// --- read_dir_entries: the kernel's type, sizes only where they count ------

// Type and size of one entry; false when its metadata cannot be read.
bool stat_raw_entry(int dir_fd, const char* name, RawEntry& entry) {
  struct statx sx;
  if (statx(dir_fd, name, kEntryStatFlags, STATX_TYPE | STATX_SIZE, &sx) != 0) return false;
  entry.kind = linux_stat::kind_of_mode(sx.stx_mode);
  entry.size = entry.kind == EntryKind::directory || entry.kind == EntryKind::symlink ? 0 : sx.stx_size;
  return true;
}

// Fills `entry` from the kernel record; sizes only where they count.
bool describe(int dir_fd, const linux_dirents::KernelDirent& record, EntryDetail detail, RawEntry& entry) {
  switch (record.d_type) {
    case DT_DIR: entry.kind = EntryKind::directory; return true;
    case DT_LNK: entry.kind = EntryKind::symlink; return true;
    case DT_UNKNOWN: return stat_raw_entry(dir_fd, record.d_name, entry);
    default:
      entry.kind = record.d_type == DT_REG ? EntryKind::file : EntryKind::other;
      if (detail == EntryDetail::names) return true;
      // A file that vanished since the listing still counts, with no bytes.
      if (!stat_raw_entry(dir_fd, record.d_name, entry)) entry.size = 0;
      return true;
  }
}

// --- list_directory: every entry's full metadata ----------------------------

// Fills the metadata of one entry relative to the open directory.
void stat_entry(int dir_fd, const char* name, bool follow_links, int flags, DirEntry& entry) {
  struct statx sx;
  if (statx(dir_fd, name, flags, kStatxMask, &sx) != 0) {
    entry.stat_error = errno;
    return;
  }
  fill_from_statx(sx, entry.kind, entry.size, entry.mtime, entry.device, entry.inode);
  entry.mtime_nsec = entry.mtime > 0 ? sx.stx_mtime.tv_nsec : 0;
  fill_ctime(sx, entry);
  entry.mount_root = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  if (entry.kind != EntryKind::symlink || !follow_links) return;
  if (statx(dir_fd, name, flags & ~AT_SYMLINK_NOFOLLOW, kStatxMask, &sx) != 0) return;  // broken link
  fill_from_statx(sx, entry.kind, entry.size, entry.mtime, entry.device, entry.inode);
  entry.mtime_nsec = entry.mtime > 0 ? sx.stx_mtime.tv_nsec : 0;
  fill_ctime(sx, entry);
  entry.via_link = true;
}

void add_entry(DirListing& out, int dir_fd, const char* raw_name, bool follow_links, int flags) {
  std::string_view name(raw_name);
  DirEntry entry;
  entry.name_offset = static_cast<std::uint32_t>(out.names.size());
  out.names.append(name);  // bytes as they are: only what shows a name turns them into text
  entry.name_not_utf8 = !utf8_valid(name);
  entry.name_length = static_cast<std::uint16_t>(out.names.size() - entry.name_offset);
  stat_entry(dir_fd, raw_name, follow_links, flags, entry);
  out.entries.push_back(entry);
}

bool read_entries(int fd, DirListing& out, bool follow_links, int flags, ListingHooks* hooks) {
  const int err = read_entries_of(
      fd,
      [&](const linux_dirents::KernelDirent& record) {
        add_entry(out, fd, record.d_name, follow_links, flags);
        return true;
      },
      hooks);
  if (err == 0) return true;
  out.error = err;
  out.failed_op = kReadCall;
  return false;
}

std::atomic<int> open_handles{0};

// Takes one place among the handles kept open; false when all are taken.
bool reserve_handle() {
  int now = open_handles.load(std::memory_order_relaxed);
  while (now < kMaxOpenHandles) {
    if (open_handles.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

// The directory reached from target.anchor (or the folder at
// target.anchor_path) by target.below, links on the way followed only when
// the walk follows them, mounts entered as the walk enters them. Gives the
// descriptor, or -1 with errno set.
int open_way_down(const ListTarget& target, bool follow_links) {
  const BelowRules rules{.follow_links = follow_links, .cross_mounts = true};
  std::expected<OpenDir, int> opened = std::unexpected(EBADF);
  if (target.anchor) {
    opened = open_below_fd(target.anchor->fd(), target.below, rules);
  } else {
    auto top = open_dir(std::string(target.anchor_path), true);
    if (!top) {
      errno = top.error();
      return -1;
    }
    opened = open_below(*top, target.below, rules);
  }
  if (!opened) {
    errno = opened.error();
    return -1;
  }
  return opened->release();
}

}  // namespace

int read_dir_entries(const OpenDir& dir, const std::function<bool(const RawEntry&)>& each, EntryDetail detail) {
  // A held folder may have been read before through the same descriptor.
  if (int err = linux_dirents::rewind(dir.fd())) return err;
  return read_entries_of(
      dir.fd(),
      [&](const linux_dirents::KernelDirent& record) {
        RawEntry entry;
        entry.name = record.d_name;
        if (!describe(dir.fd(), record, detail, entry)) return true;
        return each(entry);
      },
      nullptr);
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
  if (err != 0) return std::unexpected(fmt::format("{}: {}", kReadCall, os_error_text(err)));
  return names;
}

DirListing list_directory(const ListTarget& target, bool follow_links, ListingHooks* hooks) {
  DirListing out;
  list_directory_into(target, follow_links, hooks, out);
  return out;
}

void list_directory_into(const ListTarget& target, bool follow_links, ListingHooks* hooks, DirListing& out) {
  out.names.clear();
  out.entries.clear();
  out.error = 0;
  out.failed_op = {};
  out.handle.reset();
  if (hooks != nullptr && !hooks->keep_going()) return;
  const int flags = (target.refuse_link && !follow_links ? linux_open::kFolder : linux_open::kFolder & ~O_NOFOLLOW) | O_NOCTTY;
  int fd = -1;
  if (target.parent && !target.name.empty()) {
    const std::string name(target.name);
    fd = ::openat(target.parent->fd(), name.c_str(), flags);
  } else if (!target.below.empty()) {
    fd = open_way_down(target, follow_links);
  } else {
    const std::string path(target.path);
    fd = ::open(path.c_str(), flags);
  }
  const int open_error = errno;
  if (hooks != nullptr) hooks->after_call(kOpenCall);
  if (fd < 0) {
    // A directory that vanished since its parent was listed has nothing to list.
    if (open_error != ENOENT || target.must_exist) {
      out.error = open_error;
      out.failed_op = kOpenCall;
    }
    return;
  }
  OpenDir dir(fd);
  read_entries(fd, out, follow_links, entry_stat_flags(fd, target.fresh_details), hooks);
  const bool has_subdirectories = std::ranges::any_of(
      out.entries, [](const DirEntry& entry) { return entry.kind == EntryKind::directory; });
  if (target.keep_open && has_subdirectories && reserve_handle()) {
    out.handle = DirHandleRef(new OpenDir(std::move(dir)), [](const OpenDir* held) {
      delete held;
      open_handles.fetch_sub(1, std::memory_order_relaxed);
    });
  }
}

DirListing list_directory(const std::string& path, bool follow_links, ListingHooks* hooks) {
  ListTarget target;
  target.path = path;
  return list_directory(target, follow_links, hooks);
}

int stat_path(const std::string& path, bool follow_links, PathInfo& out) {
  struct statx sx;
  const int flags = (follow_links ? 0 : AT_SYMLINK_NOFOLLOW) | AT_NO_AUTOMOUNT;
  if (statx(AT_FDCWD, path.c_str(), flags, kStatxMask, &sx) != 0) return errno;
  fill_from_statx(sx, out.kind, out.size, out.mtime, out.device, out.inode);
  return 0;
}

}  // namespace platform
