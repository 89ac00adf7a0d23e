// The next listing's repair of restores the program did not live to end:
// each journal in a trash's info/ is read and its restore taken back or
// finished (restore_steps.h); the journal's own leftovers go too.
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engines/acts/entries.h"
#include "engines/trash/restore.h"
#include "engines/trash/restore_journal.h"
#include "engines/trash/restore_steps.h"
#include "engines/trash/trash_info.h"
#include "platform/act_journal.h"
#include "platform/file_moves.h"
#include "platform/dir_reader.h"
#include "platform/files.h"
#include "platform/held_path.h"
#include "platform/trash_places.h"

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
  if (!id || id->inode != j.folder_inode) return std::nullopt;
  auto volume = platform::volume_id(*folder);
  if (!volume) return std::nullopt;
  if (j.folder_volume != 0 ? *volume != j.folder_volume : id->device != j.folder_device) return std::nullopt;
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

// The restore's own folder keeps a journal of its own (entries::OwnFolder),
// naming it before it was made and the identities of what the restore put
// in it: what a restore journal no longer tells is read there.
struct OwnJournals {
  std::vector<platform::InterruptedAct> acts;

  // The journal of the restore whose item was set aside as `aside`.
  platform::InterruptedAct* of(const std::string& aside) {
    for (auto& act : acts)
      if (act.record().name == aside) return &act;
    return nullptr;
  }
};

// The own folders' journals of restores in the trash whose info/ is `info`.
OwnJournals own_journals_of(const platform::OpenDir& info) {
  OwnJournals out;
  auto id = platform::folder_identity(info);
  auto volume = platform::volume_id(info);
  if (!id) return out;
  for (auto& act : platform::interrupted_acts(platform::ActRecord::Kind::restore)) {
    const auto& records = act.record().records;
    const bool same_volume = records.volume != 0 && volume ? records.volume == *volume : records.device == id->device;
    if (records.inode == id->inode && same_volume) out.acts.push_back(std::move(act));
  }
  return out;
}

// The seconds of an aside name "<prefix><seconds>-<n>", 0 when it has none.
std::uint64_t seconds_of(std::string_view aside) {
  aside.remove_prefix(std::min(aside.size(), kAsidePrefix.size()));
  std::uint64_t seconds = 0;
  (void)std::from_chars(aside.data(), aside.data() + aside.size(), seconds);
  return seconds;
}

// What the own folder's journal tells of its restore, as a restore journal
// that names `place`: whether the item was placed is then judged by
// identity alone (the item, or its copy, still in the folder: not placed).
std::optional<RestoreJournal> journal_of(const platform::ActRecord& r) {
  if (!r.record.ends_with(platform::kTrashInfoSuffix) || r.record.size() == platform::kTrashInfoSuffix.size()) return std::nullopt;
  RestoreJournal j;
  j.step = RestoreStep::place;
  j.seconds = seconds_of(r.name);
  j.item = r.record.substr(0, r.record.size() - platform::kTrashInfoSuffix.size());
  j.aside = r.name;
  j.item_device = r.from.device;
  j.item_inode = r.item_inode;
  if (r.item_birth) j.item_birth = r.item_birth;
  j.record_moved = true;
  j.folder = r.to.path;
  j.folder_device = r.to.device;
  j.folder_inode = r.to.inode;
  j.folder_volume = r.to.volume;
  j.leaf = r.to_name;
  j.old_inode = r.old_inode;
  j.temp = r.own;
  j.temp_inode = r.own_inode;
  j.copy_inode = r.copy_inode;
  if (r.copy_inode) {
    j.copy_size = r.copy_size;
    if (r.copy_birth) j.copy_birth = r.copy_birth;
  }
  return j;
}

// Puts right the restore its own folder's journal tells of; the journal
// goes once that is done.
void repair_from_own(const platform::OpenDir& files, const platform::OpenDir& info, const std::string& files_path,
                     platform::InterruptedAct& act) {
  auto j = journal_of(act.record());
  if (!j) return;
  auto folder = journal_folder(*j);
  RepairFolders at{&files, &info, files_path, folder ? &*folder : nullptr};
  if (repair_restore(at, *j)) act.drop();
}

// The own folder of a restore that was put right from its journal, which
// may not have named it yet: emptied of what is ours and removed.
void clear_from_own(const platform::OpenDir& files, const platform::OpenDir& info, const std::string& files_path,
                    platform::InterruptedAct& act) {
  auto j = journal_of(act.record());
  if (!j) return;
  auto folder = journal_folder(*j);
  RepairFolders at{&files, &info, files_path, folder ? &*folder : nullptr};
  if (clear_restore_folder(at, *j)) act.drop();
}

// A journal that cannot be read is renamed so that it is no longer
// replayed, and kept for whoever looks into it. Its restore is then put
// right from its own folder's journal (own_journals_of); a restore of an
// earlier version, which keeps none, from what can still be read of it:
// taken back where it is found by identity (the item in the restore's own
// folder or at its aside name goes back to its own name, its record with
// it; a copy still in that folder goes); otherwise the record that
// followed the item keeps the item's row in the listing.
void keep_unreadable(const platform::OpenDir& files, const platform::OpenDir& info, const std::string& files_path,
                     const std::string& name, std::string_view text, OwnJournals& own) {
  std::string kept;
  for (int n = 0; n < 100 && kept.empty(); ++n) {
    const std::string to = name + std::string(kUnreadableSuffix) + (n ? fmt::format("-{}", n) : std::string());
    auto moved = entries::move_judged(info, name, info, to, [](const platform::FileStamp& s) {
      return s.kind == platform::EntryKind::file;
    }, true);
    if (moved) kept = to;
    else if (moved.error() != EEXIST) break;
  }
  if (kept.empty()) {
    spdlog::warn("trash: the unreadable restore journal {} could not be kept aside", name);
    return;
  }
  spdlog::warn("trash: the restore journal {} cannot be read; kept as {}", name, kept);
  const std::string aside = name.substr(0, name.size() - kJournalSuffix.size());
  if (auto* act = own.of(aside)) return repair_from_own(files, info, files_path, *act);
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
  OwnJournals own = own_journals_of(trash->info);
  // Where the file system has neither RENAME_NOREPLACE nor links, a
  // journal's first write claims its name with an empty file and renames
  // the whole journal over it: a journal left empty with its whole text
  // beside it was ended between the two, and that write is finished.
  for (const auto& name : names) {
    if (!journal_name(name, false)) continue;
    auto text = platform::read_file_at(trash->info, name, kMaxJournalBytes);
    const std::string pending = name + ".new";
    if (text && text->empty() && journal_debris(trash->info, pending))
      (void)platform::rename_over_at(trash->info, pending, trash->info, name);
  }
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
      keep_unreadable(trash->files, trash->info, *files_path, name, *text, own);
      continue;
    }
    auto folder = journal_folder(*journal);
    RepairFolders at{&trash->files, &trash->info, *files_path, folder ? &*folder : nullptr};
    if (!repair_restore(at, *journal)) continue;
    (void)platform::unlink_at(trash->info, name);
    // Its own folder goes with it, also when the journal was ended before
    // it could name it.
    if (auto* act = own.of(journal->aside)) clear_from_own(trash->files, trash->info, *files_path, *act);
  }
  // An own folder whose restore has no journal left to tell of it (one
  // lost, or ended between the two journals) is put right from its own.
  for (auto& act : own.acts) {
    const std::string journal = act.record().name + std::string(kJournalSuffix);
    if (act.held() && !platform::exists_at(trash->info, journal)) repair_from_own(trash->files, trash->info, *files_path, act);
  }
}

}  // namespace trash
