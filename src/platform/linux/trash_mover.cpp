#include "platform/trash_mover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "platform/act_journal.h"
#include "platform/env.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/trash_places.h"
#include "platform/linux/own_folder.h"
#include "platform/uri_text.h"

// The move is written directly (record first, then a rename that never
// replaces anything) rather than through GIO's trash operation: the same
// layout at a fraction of the calls per item, which matters when thousands
// of entries are trashed one by one.
namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameTries = 10000;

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
  return errno == EEXIST && ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The volume top holding `dev`: the highest folder above `path` on that device.
fs::path volume_top(const fs::path& path, dev_t dev) {
  fs::path top = path;
  for (fs::path cur = path.parent_path(); !cur.empty(); cur = cur.parent_path()) {
    struct stat st {};
    if (::stat(cur.c_str(), &st) != 0 || st.st_dev != dev) break;
    top = cur;
    if (cur == cur.parent_path()) break;
  }
  return top;
}

struct Target {
  TrashPlace place;
  fs::path top;  // empty for the home trash: records then keep absolute paths
};

// The trash for an entry on device `dev`: the home trash on its own volume,
// else the volume's own trash (made when missing, as the user's private folder).
std::optional<Target> trash_for(const fs::path& path, dev_t dev) {
  if (auto home = home_trash()) {
    std::error_code ec;
    fs::create_directories(home->base.parent_path(), ec);
    make_private_dir(home->base);
    struct stat st {};
    if (::stat(home->base.c_str(), &st) == 0 && st.st_dev == dev) return Target{*home, {}};
  }
  const fs::path top = volume_top(path, dev);
  for (const auto& place : volume_trashes({top.string()}, current_uid())) return Target{place, top};
  const fs::path own = top / fmt::format(".Trash-{}", current_uid());
  if (make_private_dir(own)) return Target{TrashPlace{own, top, false}, top};
  return std::nullopt;
}

std::string record_text(const fs::path& path, const fs::path& top) {
  std::string shown = path.string();
  if (!top.empty()) shown = path.lexically_relative(top).string();
  return fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", uri_escape(shown, "/"), local_now());
}

std::string fail(std::string_view what, int err) { return fmt::format("{}: {}", what, os_error_text(err)); }

// Writes the record NAME.trashinfo whole, claiming NAME: EEXIST when it is
// taken. `call` names the call that failed.
int write_record(const OpenDir& info, const std::string& record, const std::string& text, const char*& call) {
  call = "openat";
  int fd = ::openat(info.fd(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  call = "write";
  int err = write_all(fd, text);
  if (::close(fd) != 0 && !err) {
    call = "close";
    err = errno;
  }
  if (err) ::unlinkat(info.fd(), record.c_str(), 0);
  return err;
}

}  // namespace

std::expected<void, TrashMoveError> move_to_trash(const HeldEntry& entry) {
  const fs::path path(entry.path());
  auto target = trash_for(path, static_cast<dev_t>(entry.identity.device));
  if (!target) return std::unexpected(TrashMoveError{"no trash on this volume", false, {}});
  auto trash = open_trash(target->place, true);
  if (!trash) return std::unexpected(TrashMoveError{fail("open trash", trash.error()), false, {}});

  const std::string text = record_text(path, target->top);
  // The journal names the record before it is written: a process ended
  // between the record and the move leaves no row that names nothing.
  ActRecord claim;
  claim.kind = ActRecord::Kind::move;
  auto from = journal_folder_of(entry.parent, {});
  auto files = journal_folder_of(trash->files, (target->place.base / "files").string());
  auto info = journal_folder_of(trash->info, (target->place.base / "info").string());
  if (!from || !files || !info) {
    const int err = !from ? from.error() : !files ? files.error() : info.error();
    return std::unexpected(TrashMoveError{fail("fstat", err), false, {}});
  }
  claim.from = *from;
  claim.name = entry.name;
  claim.item_inode = entry.identity.inode;
  claim.item_dir = entry.identity.is_dir;
  claim.item_birth = linux_acts::birth_of(entry);
  claim.to = *files;
  claim.records = *info;
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string item = n == 1 ? entry.name : fmt::format("{}.{}", entry.name, n);
    const std::string record = item + ".trashinfo";
    if (exists_at(trash->info, record)) continue;
    claim.to_name = item;
    claim.record = record;
    auto journal = ActJournal::begin(claim);
    if (!journal) return std::unexpected(TrashMoveError{fail("journal", journal.error()), false, {}});
    // The record claims the name: whoever creates it first owns files/NAME.
    const char* call = "";
    if (int err = write_record(trash->info, record, text, call)) {
      if (err == EEXIST) continue;
      return std::unexpected(TrashMoveError{fail(call, err), false, {}});
    }
    act_point("recorded");
    auto moved = move_held_entry(entry, trash->files, item);
    if (moved) return {};
    const auto [err, left] = moved.error();
    if (err == ESTALE && left) {
      // Another entry came in under the name and cannot go back: it keeps
      // the record, which says where it was, so it can be restored.
      const fs::path at = target->place.base / "files" / item;
      return std::unexpected(TrashMoveError{fail("renameat2", left), true, at.string()});
    }
    ::unlinkat(trash->info.fd(), record.c_str(), 0);
    if (err == EEXIST) continue;  // an item without a record holds the name
    if (err == ESTALE) return std::unexpected(TrashMoveError{fail("renameat2", err), true, {}});
    return std::unexpected(TrashMoveError{fail("renameat2", err), false, {}, err == EOPNOTSUPP});
  }
  return std::unexpected(TrashMoveError{"no free name in the trash", false, {}});
}

}  // namespace platform
