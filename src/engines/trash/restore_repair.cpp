// The next listing's repair of restores the program did not live to end:
// each journal in a trash's info/ is read and its restore taken back or
// finished (restore_steps.h); the journal's own leftovers go too.
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engines/trash/restore.h"
#include "engines/trash/restore_journal.h"
#include "engines/trash/restore_steps.h"
#include "engines/trash/trash_info.h"
#include "platform/file_moves.h"
#include "platform/dir_reader.h"
#include "platform/files.h"
#include "platform/held_path.h"

namespace trash {
namespace {

constexpr std::size_t kMaxJournalBytes = 64 * 1024;
// What a journal that cannot be read is renamed to: no longer a journal's name.
constexpr std::string_view kUnreadableSuffix = ".unreadable";

// The destination's folder of a journal, when it is there and is the one
// the journal names: the same inode, on the file system that gives itself
// the id the journal recorded (a disk back under another device number
// still is; another file system mounted at the same place, whatever its
// device number, is not). A journal that recorded no such id (its file
// system gives none, or an earlier version wrote it) needs the same device.
std::optional<platform::OpenDir> journal_folder(const RestoreJournal& j) {
  auto folder = platform::reach_folder(j.folder);
  if (!folder) return std::nullopt;
  auto id = platform::folder_identity(*folder);
  if (!id || id->second != j.folder_inode) return std::nullopt;
  auto volume = platform::volume_id(*folder);
  if (!volume) return std::nullopt;
  if (j.folder_volume != 0 ? *volume != j.folder_volume : id->first != j.folder_device) return std::nullopt;
  return std::move(*folder);
}

// The file a journal is written to first, left by a process that ended
// before renaming it into place: known for ours by its name, as a regular
// file of the size and start of a journal; anything else of that name is
// left alone. (The journal itself is never debris: written whole and
// flushed before its rename, it is only ever unreadable when damaged.)
bool journal_debris(const platform::OpenDir& info, const std::string& name) {
  if (!journal_name(name, true)) return false;
  auto text = platform::read_file_at(info, name, kMaxJournalBytes);
  return text && journal_start(*text);
}

// A journal that cannot be read is renamed so that it is no longer
// replayed, and kept for whoever looks into it. What can still be read of
// it is taken back where it is found by identity (the item in the
// restore's own folder or at its aside name goes back to its own name, its
// record with it; a copy still in that folder goes); otherwise the record
// that followed the item keeps the item's row in the listing.
void keep_unreadable(const platform::OpenDir& files, const platform::OpenDir& info, const std::string& files_path,
                     const std::string& name, std::string_view text) {
  std::string kept;
  for (int n = 0; n < 100 && kept.empty(); ++n) {
    const std::string to = name + std::string(kUnreadableSuffix) + (n ? fmt::format("-{}", n) : std::string());
    auto moved = platform::rename_noreplace_at(info, name, info, to);
    if (moved) kept = to;
    else if (moved.error() != EEXIST) break;
  }
  if (kept.empty()) {
    spdlog::warn("trash: the unreadable restore journal {} could not be kept aside", name);
    return;
  }
  spdlog::warn("trash: the restore journal {} cannot be read; kept as {}", name, kept);
  auto j = salvage_journal(text);
  if (!j || j->aside + std::string(kJournalSuffix) != name) return;
  auto folder = j->folder.empty() ? std::nullopt : journal_folder(*j);
  RepairFolders at{&files, &info, files_path, folder ? &*folder : nullptr};
  (void)take_back_restore(at, *j);
}

}  // namespace

void repair_interrupted_restores(const platform::TrashPlace& place) {
  auto trash = platform::open_trash(place, false);
  if (!trash) return;
  // A restore under way holds the lock: its leftovers are not leftovers yet.
  if (!platform::lock_trash(*trash, false)) return;
  auto files_path = platform::held_folder_path(trash->files);
  if (!files_path) return;
  std::vector<std::string> names;
  (void)platform::read_dir_entries(trash->info, [&](const platform::RawEntry& e) {
    if (e.kind == platform::EntryKind::file && e.name.starts_with(kAsidePrefix)) names.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  for (const auto& name : names) {
    if (journal_debris(trash->info, name)) {
      (void)platform::unlink_at(trash->info, name);
      continue;
    }
    if (!journal_name(name, false)) continue;
    auto text = platform::read_file_at(trash->info, name, kMaxJournalBytes);
    if (!text) continue;
    auto journal = parse_journal(*text);
    if (!journal || journal->aside + std::string(kJournalSuffix) != name) {
      keep_unreadable(trash->files, trash->info, *files_path, name, *text);
      continue;
    }
    auto folder = journal_folder(*journal);
    RepairFolders at{&trash->files, &trash->info, *files_path, folder ? &*folder : nullptr};
    if (repair_restore(at, *journal)) (void)platform::unlink_at(trash->info, name);
  }
}

}  // namespace trash
