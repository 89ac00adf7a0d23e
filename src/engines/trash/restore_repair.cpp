// The next listing's repair of restores the program did not live to end:
// each journal in a trash's info/ is read and its restore taken back or
// finished (restore_steps.h); the journal's own leftovers go too.
#include <string>
#include <vector>

#include "engines/trash/restore.h"
#include "engines/trash/restore_journal.h"
#include "engines/trash/restore_steps.h"
#include "platform/dir_reader.h"
#include "platform/files.h"
#include "platform/held_path.h"

namespace trash {
namespace {

constexpr std::size_t kMaxJournalBytes = 64 * 1024;

// The destination's folder of a journal, when it is there and is the one
// the journal names: the same inode, on the same device, or on a volume
// that gives itself the same id (a disk back under another device number).
std::optional<platform::OpenDir> journal_folder(const RestoreJournal& j) {
  auto folder = platform::reach_folder(j.folder);
  if (!folder) return std::nullopt;
  auto id = platform::folder_identity(*folder);
  if (!id || id->second != j.folder_inode) return std::nullopt;
  if (id->first != j.folder_device) {
    auto volume = platform::volume_id(*folder);
    if (!volume || *volume == 0 || *volume != j.folder_volume) return std::nullopt;
  }
  return std::move(*folder);
}

// A journal being written when the process ended: its pending file, or
// (from before journals were written whole first) an empty or part-written
// journal. Known for ours by its name, as a regular file of the size and
// start of a journal; anything else of that name is left alone.
bool journal_debris(const platform::OpenDir& info, const std::string& name) {
  const bool pending = journal_name(name, true);
  if (!pending && !journal_name(name, false)) return false;
  auto text = platform::read_file_at(info, name, kMaxJournalBytes);
  if (!text || !journal_start(*text)) return false;
  return pending || !parse_journal(*text);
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
    // Not a journal of ours after all (or not for its own name): left alone.
    if (!journal || journal->aside + std::string(kJournalSuffix) != name) continue;
    auto folder = journal_folder(*journal);
    RepairFolders at{&trash->files, &trash->info, *files_path, folder ? &*folder : nullptr};
    if (repair_restore(at, *journal)) (void)platform::unlink_at(trash->info, name);
  }
}

}  // namespace trash
