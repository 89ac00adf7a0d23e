// What the next start or Trash listing does with the journal of an act a
// process did not live to end (platform/act_journal.h): a removal is
// finished, a move that never happened is taken back (its Trash record
// goes, and the entry comes back from the private folder under its name),
// and anything else found under a name of ours goes back in view. A
// restore's own folder is left to the Trash listing (restore.h).
#include "engines/trash/entries.h"

#include <cerrno>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "engines/trash/entries_own.h"
#include "platform/act_journal.h"
#include "platform/dir_reader.h"
#include "platform/place_ways.h"

namespace entries {
namespace {

using platform::ActRecord;

const std::string kSettledInner(platform::kPrivateInner);

// Whether `stamp`, read of an entry of `dir`, is the item the journal
// recorded: its inode on the folder's volume as it is now, its kind, and
// its birth time where one was kept.
bool is_item(const platform::OpenDir& dir, const platform::FileStamp& stamp, const ActRecord& r) {
  auto folder = platform::folder_identity(dir);
  if (!folder || stamp.inode != r.item_inode || stamp.device != folder->device) return false;
  if ((stamp.kind == platform::EntryKind::directory) != r.item_dir) return false;
  return r.item_birth == 0 || stamp.birth_ns == 0 || stamp.birth_ns == r.item_birth;
}

bool is_item_at(const platform::OpenDir& dir, const std::string& name, const ActRecord& r) {
  auto stamp = platform::stamp_at(dir, name);
  return stamp && is_item(dir, *stamp, r);
}

// An empty file or folder a probe of the volume (platform/place_ways.h)
// made in our private folder, removed.
bool drop_probe(const platform::OpenDir& own, const std::string& name) {
  auto stamp = platform::stamp_at(own, name);
  if (!stamp) return false;
  if (stamp->kind == platform::EntryKind::directory) return static_cast<bool>(platform::remove_empty_folder_at(own, name));
  return stamp->kind == platform::EntryKind::file && stamp->size == 0 && platform::unlink_at(own, name);
}

// A move without RENAME_NOREPLACE ended between the link at its new name
// and the unlink of the name in our folder: the item stands at both, one
// file under two names. The move is finished: the name in our folder goes,
// and the item is in one place.
bool linked_on(const platform::OpenDir& own, const ActRecord& r) {
  if (r.item_dir || !is_item_at(own, kSettledInner, r)) return false;
  auto to = platform::reach_journal_folder(r.to);
  if (!to || !is_item_at(*to, r.to_name, r)) return false;
  auto here = platform::identity_at(own, kSettledInner);
  auto there = platform::identity_at(*to, r.to_name);
  if (!here || !there || !(*here == *there)) return false;
  return static_cast<bool>(platform::unlink_at(own, kSettledInner));
}

// The private folder of the journal in `from`, emptied: the item removed
// (a removal) or put back under its name (a move), anything else put back
// in view; then the folder itself removed. False when something stays.
bool settle_own(const platform::OpenDir& from, const ActRecord& r) {
  auto id = platform::identity_at(from, r.own);
  if (!id) return id.error() == ENOENT;
  auto own = platform::open_folder_at(from, r.own.c_str());
  if (!own && (own.error() == ENOTDIR || own.error() == ELOOP)) return true;  // no folder: not ours
  if (!own) return false;
  // Ours is the folder the journal names by identity; before the journal
  // knew it, nothing of the act was in it yet, so only an empty folder of
  // ours can be it. Anything else under the name is another program's:
  // left as it is, nothing in it moved or removed.
  // Its owner tells nothing: some volumes show every entry under one
  // fixed or mapped owner. Its identity, as recorded when it was made,
  // does.
  auto from_id = platform::folder_identity(from);
  auto own_stamp = platform::folder_stamp(*own);
  const bool ours = r.own_inode ? from_id && own_stamp && *r.own_inode == own_stamp->inode &&
                                      own_stamp->device == from_id->device &&
                                      (r.own_birth == 0 || own_stamp->birth_ns == 0 || own_stamp->birth_ns == r.own_birth)
                                : platform::folder_is_empty(*own) && platform::folder_owned_as_ours_in(*own, from);
  if (!ours) {
    spdlog::warn("acts: {} is not the folder the removal of {} made; left as it is", r.own, r.name);
    return true;
  }
  std::vector<std::string> names;
  (void)platform::read_dir_entries(*own, [&](const platform::RawEntry& e) {
    names.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  bool clean = true;
  for (const auto& name : names) {
    // What a probe of the volume's ways left goes: only we write here.
    if (name.starts_with(platform::kProbePrefix) && drop_probe(*own, name)) continue;
    if (name == kSettledInner && r.kind == ActRecord::Kind::move && linked_on(*own, r)) continue;
    if (name == kSettledInner && r.kind == ActRecord::Kind::remove && is_item_at(*own, name, r)) {
      auto item = platform::identity_at(*own, name);
      if (item && platform::remove_tree_at(*own, name, *item)) continue;
      spdlog::warn("acts: the removal of {} could not be finished; it goes back in view", r.name);
    }
    auto back = keep_in_view(*own, name, from, name == kSettledInner ? r.name : name);
    if (!back) clean = false;
  }
  if (!clean) return false;
  auto removed = platform::remove_empty_folder_at(from, r.own);
  return removed || removed.error() == ENOENT;
}

// A record of a Trash, named by a journal, goes.
bool drop_record(const ActRecord& r) {
  auto records = platform::reach_journal_folder(r.records);
  if (!records) return false;
  auto gone = platform::unlink_at(*records, r.record);
  return gone || gone.error() == ENOENT;
}

// A move's claim on its new name (the Trash record, an empty folder made
// for the placement) goes when the item never arrived there.
bool settle_claim(const ActRecord& r) {
  auto to = platform::reach_journal_folder(r.to);
  if (!to) return false;
  if (is_item_at(*to, r.to_name, r)) return true;
  if (r.item_dir) {
    auto id = platform::identity_at(*to, r.to_name);
    // Only an empty folder goes (rmdir takes nothing with content).
    if (id && id->is_dir) (void)platform::remove_empty_folder_at(*to, r.to_name);
  }
  if (r.record.empty()) return true;
  // Something else under the name keeps the record that may be its own.
  if (platform::exists_at(*to, r.to_name)) return true;
  return drop_record(r);
}

// The record that goes with a removed entry goes once nothing stands under
// the entry's name.
bool settle_record(const platform::OpenDir& from, const ActRecord& r) {
  if (r.record.empty() || platform::exists_at(from, r.name)) return true;
  return drop_record(r);
}

bool settle(const ActRecord& r) {
  bool done = true;
  if (!r.own.empty()) {
    auto from = platform::reach_journal_folder(r.from);
    if (!from) return false;  // its volume is away: the journal waits
    done = settle_own(*from, r);
    if (done && r.kind == ActRecord::Kind::remove) done = settle_record(*from, r);
  }
  if (r.kind == ActRecord::Kind::move) done = settle_claim(r) && done;
  return done;
}

}  // namespace

void finish_interrupted_acts() {
  for (const auto kind : {ActRecord::Kind::remove, ActRecord::Kind::move})
    for (auto& act : platform::interrupted_acts(kind))
      if (settle(act.record())) act.drop();
}

}  // namespace entries
