// The deleting half of the one module (entries.h): to the Trash, for good,
// and the emptying of every Trash.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "engines/acts/entries.h"
#include "engines/acts/entries_guard.h"
#include "platform/act_journal.h"
#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/file_moves.h"
#include "platform/trash_places.h"
#include "platform/trash_target.h"

namespace entries {
namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameTries = 10000;

std::string fail(std::string_view what, int err) { return fmt::format("{}: {}", what, platform::os_error_text(err)); }

}  // namespace

namespace {

std::expected<void, TrashMoveError> move_into(const platform::HeldEntry& entry, const platform::TrashTarget* target) {
  const fs::path path(entry.path());
  auto trash = platform::open_trash(target->place, true);
  if (!trash) return std::unexpected(TrashMoveError{fail("open trash", trash.error()), false, {}, false, trash.error()});

  const std::string text = platform::trash_record_text(path, target->top);
  platform::ActRecord claim;
  claim.kind = platform::ActRecord::Kind::move;
  auto from = platform::journal_folder_of(entry.parent, {});
  auto files = platform::journal_folder_of(trash->files, (target->place.base / "files").string());
  auto info = platform::journal_folder_of(trash->info, (target->place.base / "info").string());
  if (!from || !files || !info) {
    const int err = !from ? from.error() : !files ? files.error() : info.error();
    return std::unexpected(TrashMoveError{fail("fstat", err), false, {}});
  }
  claim.from = *from;
  claim.name = entry.name;
  claim.item_inode = entry.identity.inode;
  claim.item_dir = entry.identity.is_dir;
  claim.item_birth = platform::stamp_of_held(entry).value_or(platform::FileStamp{}).birth_ns;
  claim.to = *files;
  claim.records = *info;
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string item = n == 1 ? entry.name : fmt::format("{}.{}", entry.name, n);
    const std::string record = item + std::string(platform::kTrashInfoSuffix);
    if (platform::exists_at(trash->info, record)) continue;
    claim.to_name = item;
    claim.record = record;
    auto journal = platform::ActJournal::begin(claim);
    if (!journal) return std::unexpected(TrashMoveError{fail("journal", journal.error()), false, {}, false, journal.error()});
    // The record claims the name: whoever creates it first owns files/NAME.
    if (auto written = platform::create_file_at(trash->info, record, text); !written) {
      if (written.error().error == EEXIST) continue;
      return std::unexpected(
          TrashMoveError{fail(written.error().call, written.error().error), false, {}, false, written.error().error});
    }
    platform::act_point("recorded");
    auto moved = move(entry, trash->files, item);
    if (moved) return {};
    const auto [err, left] = moved.error();
    if (err == ESTALE && left) {
      // Another entry came in under the name and cannot go back: it keeps
      // the record, which says where it was, so it can be restored.
      const fs::path at = target->place.base / "files" / item;
      return std::unexpected(TrashMoveError{fail("renameat2", left), true, at.string()});
    }
    (void)platform::unlink_at(trash->info, record);
    if (err == EEXIST) continue;  // an item without a record holds the name
    if (err == ESTALE) return std::unexpected(TrashMoveError{fail("renameat2", err), true, {}});
    return std::unexpected(TrashMoveError{fail("renameat2", err), false, {}, err == EOPNOTSUPP, err});
  }
  return std::unexpected(TrashMoveError{"no free name in the trash", false, {}});
}

}  // namespace

std::expected<void, TrashMoveError> move_held_to_trash(const platform::HeldEntry& entry) {
  auto target = platform::trash_for(fs::path(entry.path()), entry.identity.device);
  if (!target) return std::unexpected(TrashMoveError{"no trash on this volume", false, {}});
  auto moved = move_into(entry, &*target);
  // A trash folder made for this move and left empty goes again: a refused
  // move leaves nothing beside the entry.
  if (!moved) platform::remove_made_trash(*target);
  return moved;
}

namespace {

// The entry held for a move to the Trash, or why it may not go there.
std::expected<platform::HeldEntry, std::string> hold_for_trash(std::string_view path, const Guards& guards) {
  auto held = hold(path, guards);
  if (!held) return held;
  // Moved again, it would only be renamed inside the Trash, its record orphaned.
  if (trash_holding(*held, guards.trashes())) return std::unexpected(fmt::format(fmt::runtime(kAlreadyInTrash), path));
  if (auto mount = platform::mount_within(*held)) return std::unexpected(fmt::format(fmt::runtime(kTrashMoveMount), *mount));
  return held;
}

// The entry's folder and the name `left_at` in it, as a path to show.
std::string path_beside(const platform::HeldEntry& held, const std::string& left_at) {
  return held.parent_path == "/" ? "/" + left_at : held.parent_path + "/" + left_at;
}

// True while the held entry is still the file `listed`, as read now on
// what is held.
bool still_listed(const platform::HeldEntry& held, const platform::FileStamp& listed) {
  auto now = platform::stamp_of_held(held);
  return now && now->kind == platform::EntryKind::file && now->same_as_listed(listed);
}

}  // namespace

std::expected<void, std::string> move_to_trash(std::string_view path, const Guards& guards,
                                               const std::optional<platform::FileStamp>& listed,
                                               platform::FileStamp* after) {
  auto held = hold_for_trash(path, guards);
  if (!held) return std::unexpected(held.error());
  if (listed && !still_listed(*held, *listed)) return std::unexpected(std::string(kPathChanged));
  auto moved = move_held_to_trash(*held);
  if (moved) {
    if (after)
      if (auto now = platform::stamp_of_held(*held)) *after = *now;
    return {};
  }
  if (moved.error().no_safe_move) return std::unexpected(fmt::format(fmt::runtime(kNoSafeMove), path));
  if (!moved.error().changed) {
    const int err = moved.error().error;
    if (err == ENOSPC || err == EDQUOT || platform::volume_full(held->parent))
      return std::unexpected(fmt::format(fmt::runtime(kVolumeFull), path));
    return std::unexpected(fmt::format(fmt::runtime(kTrashMoveFailedWhy), moved.error().detail));
  }
  if (moved.error().left_at.empty()) return std::unexpected(std::string(kPathChanged));
  return std::unexpected(fmt::format(fmt::runtime(kChangedLeftAt), moved.error().left_at));
}

std::expected<void, std::string> check_move_to_trash(std::string_view path, const Guards& guards) {
  auto held = hold_for_trash(path, guards);
  if (!held) return std::unexpected(held.error());
  return {};
}

std::expected<void, std::string> delete_permanently(std::string_view path, const Guards& guards) {
  auto held = hold(path, guards);
  if (!held) return std::unexpected(held.error());
  // What lies in a trash goes while no other operation works in that trash
  // (a restore might be moving it out), and only if it is still there then.
  std::optional<platform::OpenTrash> locked;
  if (const platform::TrashPlace* place = trash_holding(*held, guards.trashes())) {
    auto trash = platform::open_trash(*place, false);
    if (!trash) return std::unexpected(std::string(kPathChanged));
    if (auto held_lock = platform::lock_trash(*trash, true); !held_lock)
      return std::unexpected(held_lock.error() == EWOULDBLOCK ? trash_busy_text(*place) : std::string(kPathChanged));
    auto files = platform::folder_identity(trash->files);
    auto chain = platform::folder_chain(held->parent);
    auto now = platform::identity_at(held->parent, held->name);
    if (!files || std::find(chain.begin(), chain.end(), *files) == chain.end() || !now || !(*now == held->identity))
      return std::unexpected(std::string(kPathChanged));
    locked = std::move(*trash);
  }
  // An item of the trash (a direct entry of files/) takes its record with it.
  std::optional<RecordOf> record;
  if (locked && platform::folder_identity(locked->files) == platform::folder_identity(held->parent))
    record = RecordOf{&locked->info, held->name + std::string(platform::kTrashInfoSuffix)};
  auto removed = remove(*held, record);
  if (removed) return {};
  const auto& err = removed.error();
  if (!err.mount_point.empty())
    return std::unexpected(fmt::format(fmt::runtime(kCannotRemove), path,
                                       fmt::format(fmt::runtime(kMountPointInside), err.mount_point)));
  const std::string left_at = err.left_at.empty() ? std::string() : path_beside(*held, err.left_at);
  if (err.error == ESTALE && !left_at.empty()) return std::unexpected(fmt::format(fmt::runtime(kChangedLeftAt), left_at));
  if (err.error == ESTALE) return std::unexpected(std::string(kPathChanged));
  if (err.error == ENOENT) return std::unexpected(fmt::format(fmt::runtime(kNotFound), path));
  if (!left_at.empty())
    return std::unexpected(fmt::format(fmt::runtime(kRemoveLeftAt), path, platform::os_error_text(err.error), left_at));
  return std::unexpected(fmt::format(fmt::runtime(kCannotRemove), path, platform::os_error_text(err.error)));
}

namespace {

// The names in the held folder `dir`, sorted; the errno of a failed read in `err`.
std::vector<std::string> names_in(const platform::OpenDir& dir, int& err) {
  std::vector<std::string> names;
  err = platform::read_dir_entries(dir, [&](const platform::RawEntry& e) {
    names.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  std::sort(names.begin(), names.end());
  return names;
}

// The reply text of an emptying that left `left` behind or met `first`.
std::string empty_failure(int first, std::size_t removed, const std::vector<std::string>& left) {
  const unsigned code = (first == EACCES || first == EPERM) ? kAccessDeniedCode : kFailureCode;
  std::string text = fmt::format(fmt::runtime(kEmptyFailed), code);
  (text += '\n') += fmt::format(fmt::runtime(kRemovedCount), removed);
  for (std::size_t i = 0; i < left.size() && i < kNotRemovedListed; ++i)
    (text += '\n') += fmt::format(fmt::runtime(kNotRemoved), left[i]);
  if (left.size() > kNotRemovedListed)
    (text += '\n') += fmt::format(fmt::runtime(kMoreNotRemoved), left.size() - kNotRemovedListed);
  return text;
}

// The journal of the emptying of `trash`, begun before anything goes: a
// kill between its items and their records leaves it to finish the records.
std::expected<platform::ActJournal, int> journal_emptying(const platform::OpenTrash& trash) {
  auto files = platform::journal_folder_of(trash.files, {});
  auto base = platform::journal_folder_of(trash.base, {});
  auto info = platform::journal_folder_of(trash.info, {});
  if (!files || !base || !info) return std::unexpected(!files ? files.error() : !base ? base.error() : info.error());
  platform::ActRecord record;
  record.kind = platform::ActRecord::Kind::empty;
  record.from = *files;
  record.to = *base;
  record.records = *info;
  return platform::ActJournal::begin(record);
}

}  // namespace

int drop_orphan_records(const platform::OpenTrash& trash) {
  int first = 0;
  std::vector<std::string> records;
  if (int err = platform::read_dir_entries(trash.info, [&](const platform::RawEntry& e) {
        if (e.name.ends_with(platform::kTrashInfoSuffix)) records.emplace_back(e.name);
        return true;
      }))
    first = err;
  // A record an act claims (its item on its way in) is that act's.
  const std::vector<std::string> claimed = platform::journaled_records_in(trash.info);
  for (const auto& record : records) {
    const std::string item = record.substr(0, record.size() - platform::kTrashInfoSuffix.size());
    if (platform::exists_at(trash.files, item)) continue;  // its item could not be removed: keep the record
    if (std::find(claimed.begin(), claimed.end(), record) != claimed.end()) continue;
    if (auto gone = platform::unlink_at(trash.info, record); !gone && !first && gone.error() != ENOENT) first = gone.error();
  }
  // The cached folder sizes describe items that are gone now.
  (void)platform::unlink_at(trash.base, "directorysizes");
  return first;
}

std::expected<void, std::string> empty_trashes(const std::vector<platform::TrashPlace>& places) {
  std::optional<std::string> busy;  // the first trash another operation kept
  int first = 0;
  auto note = [&](int err) {
    if (!first && err != ENOENT) first = err;
  };
  std::size_t removed = 0;        // items of a files/ folder that are gone
  std::vector<std::string> left;  // what is still in a files/ folder afterwards
  for (const auto& place : places) {
    auto trash = platform::open_trash(place, false);
    if (!trash) {
      // A trash that is a link, a mount point or not the user's own is not touched.
      if (!platform::unusable_trash_error(trash.error())) note(trash.error());
      continue;
    }
    // No restore or delete works in this trash while it is emptied.
    if (auto locked = platform::lock_trash(*trash, true); !locked) {
      if (locked.error() == EWOULDBLOCK && !busy) busy = trash_busy_text(place);
      note(locked.error());
      continue;
    }
    auto journal = journal_emptying(*trash);
    if (!journal) {
      note(journal.error());
      continue;
    }
    // What was there before and what is there after, both read under the
    // lock: the difference is what went. Whatever stopped the walk is said
    // (a folder moved away mid-walk gives ESTALE); an entry gone by itself
    // is no failure.
    int read_err = 0;
    const std::vector<std::string> before = names_in(trash->files, read_err);
    note(read_err);
    if (auto emptied = platform::remove_contents(trash->files); !emptied) note(emptied.error().error);
    const std::vector<std::string> after = names_in(trash->files, read_err);
    note(read_err);
    for (const auto& name : before) removed += !std::binary_search(after.begin(), after.end(), name);
    const std::string files_path = (place.base / "files").string();
    for (const auto& name : after) left.push_back(files_path + "/" + name);
    note(drop_orphan_records(*trash));
  }
  if (!first && left.empty()) return {};
  // The other trashes were emptied; this one can be once its operation ends.
  if (busy) return std::unexpected(*busy);
  if (!first) first = EIO;
  return std::unexpected(empty_failure(first, removed, left));
}

}  // namespace entries
