// What the next start or Trash listing does with the journal of an act a
// process did not live to end (platform/act_journal.h): a removal is
// finished, a move that never happened is taken back (its Trash record
// goes, and the entry comes back from the private folder under its name),
// an emptying of a Trash is finished (the records of its items that are
// gone go), and anything else found under a name of ours goes back in
// view. A restore's own folder is left to the Trash listing (engines/trash/restore.h).
//
// A journal is trusted only as far as it names what an act of ours can
// have used: a record only in one of the user's own Trashes, beside the
// item it goes with; a private folder only the one the act made, holding
// nothing but the entry taken in. Anything else is left alone and logged,
// and the journal stays.
#include "engines/acts/entries.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "engines/acts/entries_own.h"
#include "platform/act_journal.h"
#include "platform/dir_reader.h"
#include "platform/trash_places.h"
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

// True when the open folder `dir` is the folder `named` a journal names.
bool same_folder(const platform::OpenDir& dir, const platform::JournalFolder& named) {
  auto reached = platform::reach_journal_folder(named);
  if (!reached) return false;
  auto a = platform::folder_identity(dir);
  auto b = platform::folder_identity(*reached);
  return a && b && *a == *b;
}

// The user's own Trash (one that is used, not a link, the user's) whose
// files/ is `files` and info/ is `info`, as a journal names them, opened;
// none when they are not such a Trash's.
std::optional<platform::OpenTrash> users_trash(const platform::JournalFolder& files, const platform::JournalFolder& info) {
  for (const auto& place : platform::user_trashes()) {
    auto trash = platform::open_trash(place, false);
    if (trash && same_folder(trash->files, files) && same_folder(trash->info, info)) return std::move(*trash);
  }
  return std::nullopt;
}

// Why the journal `r` cannot be a journal of ours, or none: a record is
// only ever one of the user's Trashes, the record of the item it goes
// with; an emptying only ever one of the user's Trashes.
std::optional<std::string> distrust(const ActRecord& r) {
  if (r.kind == ActRecord::Kind::empty) {
    auto trash = users_trash(r.from, r.records);
    if (trash && same_folder(trash->base, r.to)) return std::nullopt;
    return "the Trash it empties is none of the user's: " + r.to.path;
  }
  if (r.record.empty()) return std::nullopt;
  const std::string& item = r.kind == ActRecord::Kind::move ? r.to_name : r.name;
  if (r.record != item + std::string(platform::kTrashInfoSuffix))
    return "its record " + r.record + " is not the record of " + item;
  if (!users_trash(r.kind == ActRecord::Kind::move ? r.to : r.from, r.records))
    return "its record " + r.record + " lies in no Trash of the user's: " + r.records.path;
  return std::nullopt;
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
  std::vector<std::string> names;
  (void)platform::read_dir_entries(*own, [&](const platform::RawEntry& e) {
    names.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  // An act of ours puts nothing in its folder but the entry it takes in and
  // what a probe of the volume's ways made.
  const bool only_ours = std::all_of(names.begin(), names.end(), [](const std::string& n) {
    return n == kSettledInner || n.starts_with(platform::kProbePrefix);
  });
  // A journal that never learnt its folder's identity names a folder the
  // make could not take for ours (an earlier version left these wherever a
  // volume showed new entries under another owner): only while it is
  // empty does it go, and rmdir takes nothing else.
  if (!r.own_inode && names.empty()) {
    auto removed = platform::remove_empty_folder_at(from, r.own);
    if (removed || removed.error() == ENOENT) return true;
  }
  if (!ours || !only_ours) {
    // Nothing is settled: the journal stays, so that what it names is
    // looked at again, and never forgotten.
    spdlog::warn("acts: {} is not the folder the act on {} made; left as it is, and its journal kept", r.own, r.name);
    return false;
  }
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

// A removal that set its entry aside under a private name in the entry's
// own folder (no private folder): finished when the entry there is the
// item; anything else under the name is left as it is, with its journal.
bool settle_aside(const platform::OpenDir& from, const ActRecord& r) {
  auto id = platform::identity_at(from, r.own);
  if (!id) return id.error() == ENOENT;
  if (!is_item_at(from, r.own, r)) {
    spdlog::warn("acts: {} is not the entry the removal of {} set aside; left as it is", r.own, r.name);
    return false;
  }
  if (platform::remove_tree_at(from, r.own, *id)) return true;
  spdlog::warn("acts: the removal of {} could not be finished; it goes back in view", r.name);
  return static_cast<bool>(keep_in_view(from, r.own, from, r.name));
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

// An emptying of a Trash cut short: the records whose items went go, under
// the Trash's lock (the items that are left stay, with their records).
bool settle_emptying(const ActRecord& r) {
  auto trash = users_trash(r.from, r.records);
  if (!trash || !platform::lock_trash(*trash, true)) return false;
  (void)drop_orphan_records(*trash);
  return true;
}

bool settle(const ActRecord& r) {
  if (auto why = distrust(r)) {
    spdlog::warn("acts: a journal not to be trusted ({}); nothing it names is touched", *why);
    return false;
  }
  if (r.kind == ActRecord::Kind::empty) return settle_emptying(r);
  bool done = true;
  if (!r.own.empty()) {
    auto from = platform::reach_journal_folder(r.from);
    if (!from) return false;  // its volume is away: the journal waits
    done = r.aside ? settle_aside(*from, r) : settle_own(*from, r);
    if (done && r.kind == ActRecord::Kind::remove) done = settle_record(*from, r);
  }
  if (r.kind == ActRecord::Kind::move) done = settle_claim(r) && done;
  return done;
}

}  // namespace

void finish_interrupted_acts() {
  // The moves first: an emptying cut short leaves alone the records they claim.
  for (const auto kind : {ActRecord::Kind::remove, ActRecord::Kind::move, ActRecord::Kind::empty})
    for (auto& act : platform::interrupted_acts(kind))
      if (settle(act.record())) act.drop();
  // A Trash folder whose mode a probe took write bits from gets them back.
  for (auto& act : platform::interrupted_acts(ActRecord::Kind::mode))
    if (platform::give_back_probed_mode(act.record())) act.drop();
}

}  // namespace entries
