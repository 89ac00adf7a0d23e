/*
 * Picks the trash folder for an entry by device and composes the text of its trash record. The
 * home trash wins when it is on the entry's device; otherwise the top of the entry's volume is
 * searched for a trash, and one is made there if needed. The returned target carries the top that
 * the record's path is relative to, and whether the folder was newly made, which decides if it may
 * be removed again.
 */
#include "platform/trash_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/trash_places.h"
#include "platform/uri_text.h"
#include "platform/linux/stat_forms.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string local_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

bool make_private_dir(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0) return true;
  struct stat st {};
  // lstat does not follow links, so a symlink under this name is refused even when it leads to a
  // folder of the user.
  return errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The volume top holding `dev` (packed): the highest folder above `path` on that device.
fs::path volume_top(const fs::path& path, std::uint64_t dev) {
  fs::path top = path;
  for (fs::path cur = path.parent_path(); !cur.empty(); cur = cur.parent_path()) {
    struct stat st {};
    if (::stat(cur.c_str(), &st) != 0 || linux_stat::device_of(st) != dev) break;
    top = cur;
    // The parent of "/" is "/" itself, so without this the loop would never end.
    if (cur == cur.parent_path()) break;
  }
  return top;
}

}  // namespace

std::optional<TrashTarget> trash_for(const fs::path& path, std::uint64_t dev) {
  if (auto home = home_trash()) {
    std::error_code ec;
    fs::create_directories(home->base.parent_path(), ec);
    make_private_dir(home->base);
    struct stat st {};
    if (::stat(home->base.c_str(), &st) == 0 && linux_stat::device_of(st) == dev) return TrashTarget{*home, {}};
  }
  const fs::path top = volume_top(path, dev);
  for (const auto& place : volume_trashes({top.string()}, current_uid())) return TrashTarget{place, top};
  const fs::path own = top / fmt::format(".Trash-{}", current_uid());
  // Only a folder created by this very call is marked as made; one that already existed falls to
  // the next line unmarked.
  if (::mkdir(own.c_str(), 0700) == 0) return TrashTarget{TrashPlace{own, top, false}, top, true};
  if (make_private_dir(own)) return TrashTarget{TrashPlace{own, top, false}, top};
  return std::nullopt;
}

void remove_made_trash(const TrashTarget& target) {
  if (!target.made) return;
  // rmdir fails on a folder that still holds something, so trashed items stay; the subfolders go
  // first because the base must be empty too.
  for (const char* sub : {"files", "info"}) (void)::rmdir((target.place.base / sub).c_str());
  (void)::rmdir(target.place.base.c_str());
}

std::string trash_record_text(const fs::path& path, const fs::path& top) {
  std::string shown = path.string();
  // With top /mnt/usb, /mnt/usb/a/b.txt is recorded as a/b.txt.
  if (!top.empty()) shown = path.lexically_relative(top).string();
  return fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", uri_escape(shown, "/"), local_now());
}

}  // namespace platform
