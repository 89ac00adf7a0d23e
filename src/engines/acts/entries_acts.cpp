// The acts of the one module (entries.h): move, exchange and remove, each
// relative to what is held and checked by identity afterwards, and the
// private folder they act in.
#include "engines/acts/entries.h"

#include <cerrno>
#include <functional>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engines/acts/entries_own.h"
#include "platform/act_journal.h"
#include "platform/browser_fs.h"
#include "platform/file_moves.h"

namespace entries {
namespace {

// Names tried for a private folder before one is free: with 48 random
// bits, a second is already beyond chance.
constexpr int kOwnTries = 8;
// Names tried beside an entry to put something back in view.
constexpr int kViewTries = 100;
// Looks for our own folder under its name, and tries to remove it, while
// another process keeps renaming things there.
constexpr int kLooks = 50;
const std::string kInner(platform::kPrivateInner);

// `want` with "~n" before its extension-less end, cut to `max` bytes (never
// inside a UTF-8 sequence).
std::string view_name(const std::string& want, int n, std::size_t max) {
  const std::string mark = fmt::format("~{}", n);
  std::size_t keep = want.size() + mark.size() <= max ? want.size() : (max > mark.size() ? max - mark.size() : 0);
  while (keep > 0 && keep < want.size() && (static_cast<unsigned char>(want[keep]) & 0xC0) == 0x80) --keep;
  return want.substr(0, keep) + mark;
}

// Our folder, put elsewhere in its parent by another process that gave its
// name another entry: the two trade places back (checked by identity; a
// trade that brought anything else is traded again), so that nothing stays
// under a name of ours and the other entry has its name again.
bool trade_back(const platform::OpenDir& parent, const std::string& ours, const platform::OpenDir& dir) {
  auto where = platform::held_folder_path(dir);
  auto parent_path = platform::held_folder_path(parent);
  if (!where || !parent_path) return false;
  const std::string prefix = *parent_path == "/" ? "/" : *parent_path + "/";
  if (!where->starts_with(prefix)) return false;
  const std::string now = where->substr(prefix.size());
  if (now.empty() || now.find('/') != std::string::npos || now == ours) return false;
  if (!platform::rename_exchange_at(parent, ours, parent, now)) return false;
  auto id = platform::folder_identity(dir);
  auto at = platform::identity_at(parent, ours);
  if (id && at && *at == *id) return true;
  (void)platform::rename_exchange_at(parent, ours, parent, now);
  return false;
}

std::unexpected<platform::RemoveError> failed(int err, std::string mount_point = {}) {
  return std::unexpected(platform::RemoveError{err, std::move(mount_point), {}});
}

}  // namespace

// ---- the private folder ----

std::expected<std::string, int> keep_in_view(const platform::OpenDir& from_dir, const std::string& from,
                                             const platform::OpenDir& to_dir, const std::string& want) {
  auto id = platform::identity_at(from_dir, from);
  if (!id) return std::unexpected(id.error());
  const std::size_t max = platform::name_max(to_dir);
  int err = EEXIST;
  for (int n = 0; n < kViewTries && err == EEXIST; ++n) {
    const std::string name = n == 0 ? want : view_name(want, n, max);
    auto placed = platform::place_at(from_dir, from, to_dir, name, id->is_dir);
    if (placed) return name;
    err = placed.error();
  }
  return std::unexpected(err);
}

std::expected<OwnFolder, int> OwnFolder::make(const platform::HeldEntry& entry, const platform::ActRecord& claim) {
  auto from = platform::journal_folder_of(entry.parent, {});
  if (!from) return std::unexpected(from.error());
  platform::ActRecord record = claim;
  record.from = *from;
  record.name = entry.name;
  record.item_inode = entry.identity.inode;
  record.item_dir = entry.identity.is_dir;
  record.item_birth = platform::stamp_of_held(entry).value_or(platform::FileStamp{}).birth_ns;
  return make_in(entry.parent, std::move(record));
}

std::expected<OwnFolder, int> OwnFolder::make_in(const platform::OpenDir& folder, platform::ActRecord record) {
  for (int tries = 1;; ++tries) {
    record.own = platform::private_name();
    record.own_inode.reset();
    // Named in the journal before it exists: a kill from here on leaves
    // nothing the next start does not know for ours.
    auto journal = platform::ActJournal::begin(record);
    if (!journal) return std::unexpected(journal.error());
    if (auto made = platform::make_folder_at(folder, record.own, 0700); !made) {
      if (made.error() == EEXIST && tries < kOwnTries) continue;
      return std::unexpected(made.error());
    }
    // Made by name, then opened by name: another process may put something
    // else under the name in between, and ours back again. What is opened
    // must be an empty folder of ours (nothing in it, whatever its link
    // count says); else ours is sought a few times more, and when it is
    // not found the journal stays, so the next start or listing removes it
    // should it come back under its name, and another name is tried. Its
    // identity goes in the journal before anything goes in it: what the
    // next start finds under the name is judged by it.
    std::optional<platform::OpenDir> dir;
    bool shown_as_another = false;
    for (int look = 0; look < kLooks && !dir; ++look) {
      auto opened = platform::open_folder_at(folder, record.own.c_str());
      // Made 0700 and yet closed to us: the volume gave it another owner.
      if (!opened && (opened.error() == EACCES || opened.error() == EPERM)) {
        shown_as_another = true;
        break;
      }
      if (!opened || !platform::folder_is_empty(*opened)) continue;
      if (platform::folder_owned_as_ours_in(*opened, folder)) {
        dir = std::move(*opened);
      } else {
        // An empty folder under our fresh name that shows another owner:
        // the volume gives what we make to another owner (a FUSE file
        // system creating as its own user), where we may not be let in
        // and cannot tell ours from another's by its owner. It goes
        // again (rmdir takes only an empty folder), and no private
        // folder is used on this volume: the caller refuses or takes a
        // way without one.
        shown_as_another = true;
        break;
      }
    }
    if (shown_as_another) {
      auto gone = platform::remove_empty_folder_at(folder, record.own);
      if (!gone && gone.error() != ENOENT) journal->keep();
      return std::unexpected(EPERM);
    }
    if (!dir) {
      journal->keep();
      if (tries < kOwnTries) continue;
      return std::unexpected(ESTALE);
    }
    auto id = platform::folder_stamp(*dir);
    if (!id) return std::unexpected(id.error());
    std::string name = record.own;
    OwnFolder own(folder, std::move(*dir), std::move(name), std::move(*journal), record);
    platform::ActRecord made = own.record_;
    made.own_inode = id->inode;
    made.own_birth = id->birth_ns;
    if (int err = own.note(made)) return std::unexpected(err);
    platform::act_point("own");
    return own;
  }
}

int OwnFolder::note(const platform::ActRecord& record) {
  if (!journal_) return EINVAL;
  if (int err = journal_->rewrite(record)) return err;
  record_ = record;
  return 0;
}

void OwnFolder::abandon() {
  if (journal_) journal_->keep();
  journal_.reset();
  dir_ = platform::OpenDir();
}

std::string OwnFolder::where() const { return name_ + "/" + kInner; }

int OwnFolder::take_in(const platform::HeldEntry& entry, std::string& left_at) {
  if (auto in = platform::rename_noreplace_at(entry.parent, entry.name, dir_, kInner); !in) {
    if (in.error() != EINVAL) return in.error();
    // No RENAME_NOREPLACE here: the inner name is a fresh name in a folder
    // only we write, so a plain rename replaces nothing.
    if (auto plain = platform::rename_over_at(entry.parent, entry.name, dir_, kInner); !plain) return plain.error();
  }
  platform::act_point("aside");
  if (platform::is_held_at(entry, dir_, kInner)) return 0;
  // Another entry had taken the name: back in view, never acted on.
  left_at = give_back(entry);
  if (left_at == entry.name) left_at.clear();
  return ESTALE;
}

std::string OwnFolder::give_back(const platform::HeldEntry& entry) {
  if (!platform::exists_at(dir_, kInner)) return entry.name;
  auto back = keep_in_view(dir_, kInner, entry.parent, entry.name);
  if (back) return *back;
  // A volume with no way to place without replacing (no flag, no link, no
  // folder over an empty one): the entry goes back under its own name
  // while nothing has it, as any file manager would put it there, rather
  // than stay hidden in here.
  if (back.error() != EOPNOTSUPP || platform::exists_at(entry.parent, entry.name)) return {};
  return platform::rename_over_at(dir_, kInner, entry.parent, entry.name) ? entry.name : std::string();
}

void OwnFolder::close() {
  if (!dir_.valid()) return;
  // Only an empty folder goes; one that cannot keeps its journal, so the
  // next start brings what is in it back in view.
  // Only what stands under our name and is our folder goes: another
  // process may have given the name something else (and ours another
  // name), and an empty folder of its own would go as easily as ours.
  auto mine = platform::folder_identity(dir_);
  // Some FUSE file systems answer ENOENT for a folder held open once it
  // is removed (a restore removes its own folder itself).
  bool gone = !mine && mine.error() == ENOENT;
  for (int look = 0; mine && look < kLooks && !gone; ++look) {
    auto there = platform::identity_at(*parent_, name_);
    if (!there || !(*there == *mine)) {
      // Ours is elsewhere in its folder: the two trade places back. Not
      // there at all: removed meanwhile, or moved out of its folder.
      if (trade_back(*parent_, name_, dir_)) continue;
      gone = !there && there.error() == ENOENT;
      break;
    }
    auto removed = platform::remove_empty_folder_at(*parent_, name_);
    gone = removed || removed.error() == ENOENT;
    // A folder of ours still holding something stays for the next start.
    if (!gone && removed.error() == ENOTEMPTY) break;
  }
  if (!gone && journal_) journal_->keep();
  dir_ = platform::OpenDir();
  journal_.reset();
}

// ---- holding ----

std::expected<platform::HeldEntry, int> hold_at(const platform::OpenDir& dir, const std::string& dir_path,
                                                const std::string& name) {
  auto copy = platform::dup_folder(dir);
  if (!copy) return std::unexpected(copy.error());
  return platform::hold_entry(std::move(*copy), dir_path, name);
}

namespace {

// The entry `name` of `dir`, held and judged: ESTALE when it is not the
// entry `is_it` asks for.
std::expected<platform::HeldEntry, int> hold_judged(const platform::OpenDir& dir, const std::string& dir_path,
                                                    const std::string& name, const Judge& is_it) {
  auto held = hold_at(dir, dir_path, name);
  if (!held) return held;
  auto stamp = platform::stamp_of_held(*held);
  if (!stamp) return std::unexpected(stamp.error());
  if (!is_it(*stamp)) return std::unexpected(ESTALE);
  return held;
}

// The held entry moved to `to` of `to_dir` through a private folder of ours,
// where the file system has no RENAME_NOREPLACE: taken in there, checked,
// then placed without ever replacing anything (platform::place_at); what
// cannot be placed goes back under its name.
std::expected<void, MoveError> move_through_own(const platform::HeldEntry& entry, const platform::OpenDir& to_dir,
                                                const std::string& to, bool restoring) {
  auto to_folder = platform::journal_folder_of(to_dir, {});
  if (!to_folder) return std::unexpected(MoveError{to_folder.error(), 0});
  platform::ActRecord move;
  move.kind = platform::ActRecord::Kind::move;
  move.to = *to_folder;
  move.to_name = to;
  auto own = OwnFolder::make(entry, move);
  if (!own) return std::unexpected(MoveError{own.error(), 0});
  // Taken in, the entry must be able to go on, or come back: where the
  // volume offers no way to place it without replacing, it is never taken.
  if (!place_ways(*own).can_place(entry.identity.is_dir, restoring)) return std::unexpected(MoveError{EOPNOTSUPP, 0});
  std::string left_at;
  if (int err = own->take_in(entry, left_at)) return std::unexpected(MoveError{err, left_at.empty() ? 0 : EEXIST});
  platform::act_point("checked");
  if (auto placed = platform::place_at(own->dir(), kInner, to_dir, to, entry.identity.is_dir); !placed) {
    const bool back = own->give_back(entry) == entry.name;
    return std::unexpected(MoveError{placed.error(), back ? 0 : EEXIST});
  }
  platform::act_point("moved");
  own->close();
  if (!platform::is_held_at(entry, to_dir, to)) return std::unexpected(MoveError{ESTALE, 0});
  return {};
}

}  // namespace

// ---- moving and exchanging ----

std::expected<void, MoveError> move(const platform::HeldEntry& entry, const platform::OpenDir& to_dir,
                                    const std::string& to, bool restoring) {
  if (auto moved = platform::rename_noreplace_at(entry.parent, entry.name, to_dir, to); !moved) {
    if (moved.error() != EINVAL) return std::unexpected(MoveError{moved.error(), 0});
    // Never a look at the name and then a rename over it.
    return move_through_own(entry, to_dir, to, restoring);
  }
  platform::act_point("moved");
  auto arrived = platform::identity_at(to_dir, to);
  if (arrived && *arrived == entry.identity) return {};
  // Someone else's entry: back where it was, unless the name is taken again.
  // One that a third hand took away from the new name already is not ours
  // to bring back.
  if (!arrived) return std::unexpected(MoveError{ESTALE, 0});
  auto back = platform::rename_noreplace_at(to_dir, to, entry.parent, entry.name);
  return std::unexpected(MoveError{ESTALE, back ? 0 : back.error()});
}

std::expected<void, int> move_judged(const platform::OpenDir& from_dir, const std::string& from,
                                     const platform::OpenDir& to_dir, const std::string& to, const Judge& is_it,
                                     bool restoring) {
  auto held = hold_judged(from_dir, {}, from, is_it);
  if (!held) return std::unexpected(held.error());
  auto moved = move(*held, to_dir, to, restoring);
  if (!moved) return std::unexpected(moved.error().error);
  return {};
}

std::expected<void, int> place(const platform::HeldEntry& ours, const platform::OpenDir& to_dir, const std::string& to) {
  if (auto placed = platform::place_at(ours.parent, ours.name, to_dir, to, ours.identity.is_dir); !placed) return placed;
  platform::act_point("moved");
  return {};
}

std::expected<void, int> exchange(const platform::HeldEntry& ours, const platform::OpenDir& b_dir, const std::string& b) {
  if (auto swapped = platform::rename_exchange_at(ours.parent, ours.name, b_dir, b); !swapped) return swapped;
  platform::act_point("exchanged");
  if (!platform::is_held_at(ours, ours.parent, ours.name)) return {};
  return std::unexpected(ESTALE);
}

// ---- removing ----

namespace {

// Where no private folder of ours can serve a removal: none can be made
// (no block left on the volume: ENOSPC, EDQUOT), or the volume shows what
// we make as another's (EPERM from OwnFolder::make), or will not let us
// into it (EACCES, EPERM from the move in).
bool way_without_own(int err) { return err == ENOSPC || err == EDQUOT || err == EPERM || err == EACCES; }

// The held entry removed without a private folder: renamed within its own
// folder (which needs no new block) to a fresh private name, journaled
// before it is used and known only to us, so a rename there replaces
// nothing; checked there by identity, emptied through a descriptor checked
// to be the folder held, checked again, removed there, and what went read
// from the entry held, as remove() does. Another entry found under the
// entry's name goes back (ESTALE). `claim` holds the record that goes with
// it, if any (`record`, held); `put_back` undoes a mode granted for the act.
std::expected<void, platform::RemoveError> remove_aside(const platform::HeldEntry& entry,
                                                        const platform::ActRecord& claim,
                                                        const std::optional<RecordOf>& record,
                                                        const std::function<void()>& put_back) {
  auto from = platform::journal_folder_of(entry.parent, {});
  if (!from) {
    put_back();
    return failed(from.error());
  }
  platform::ActRecord r = claim;
  r.kind = platform::ActRecord::Kind::remove;
  r.from = *from;
  r.name = entry.name;
  r.item_inode = entry.identity.inode;
  r.item_dir = entry.identity.is_dir;
  r.item_birth = platform::stamp_of_held(entry).value_or(platform::FileStamp{}).birth_ns;
  r.aside = true;
  for (int tries = 1;; ++tries) {
    r.own = platform::private_name();
    auto journal = platform::ActJournal::begin(r);
    if (!journal) {
      put_back();
      return failed(journal.error());
    }
    auto moved = platform::rename_noreplace_at(entry.parent, entry.name, entry.parent, r.own);
    if (!moved && moved.error() == EINVAL) {
      // No RENAME_NOREPLACE here: the name is fresh and random, named
      // nowhere but in our own journal.
      if (platform::exists_at(entry.parent, r.own)) moved = std::unexpected(EEXIST);
      else moved = platform::rename_over_at(entry.parent, entry.name, entry.parent, r.own);
    }
    if (!moved && moved.error() == EEXIST && tries < kOwnTries) continue;
    if (!moved) {
      put_back();
      return failed(moved.error());
    }
    platform::act_point("aside");
    platform::RemoveError out;
    // What is left goes back in view under its name (or beside it).
    auto stays = [&](int err, std::string mount_point = {}) {
      put_back();
      auto back = keep_in_view(entry.parent, r.own, entry.parent, entry.name);
      if (!back) journal->keep();
      out.error = err;
      out.mount_point = std::move(mount_point);
      out.left_at = !back ? r.own : *back == entry.name ? std::string() : *back;
      return std::unexpected(std::move(out));
    };
    // Another entry had taken the name: back in view, never acted on.
    if (!platform::is_held_at(entry, entry.parent, r.own)) return stays(ESTALE);
    platform::act_point("checked");
    if (entry.identity.is_dir) {
      if (auto emptied = platform::empty_folder_at(entry.parent, r.own, entry.identity); !emptied)
        return stays(emptied.error().error, emptied.error().mount_point);
      platform::act_point("emptied");
    }
    auto before = platform::link_count(entry);
    if (!before) return stays(before.error());
    if (!platform::is_held_at(entry, entry.parent, r.own)) {
      // Taken away from our name by another hand: no longer ours to remove.
      put_back();
      return failed(ESTALE);
    }
    auto removed = entry.identity.is_dir ? platform::remove_empty_folder_at(entry.parent, r.own)
                                         : platform::unlink_at(entry.parent, r.own);
    if (!removed) return stays(platform::is_held_at(entry, entry.parent, r.own) ? removed.error() : ESTALE);
    platform::act_point("removed");
    auto after = platform::link_count(entry);
    const bool dropped = after ? (entry.identity.is_dir ? *after == 0 : *after + 1 == *before)
                               : after.error() == ENOENT && !platform::exists_at(entry.parent, r.own);
    // The record goes before the journal does: a kill between leaves the
    // journal to drop it.
    if (record && !platform::exists_at(entry.parent, entry.name)) (void)platform::unlink_at(*record->folder, record->name);
    if (!dropped) return failed(ESTALE);
    return {};
  }
}

}  // namespace

std::expected<void, platform::RemoveError> remove(const platform::HeldEntry& entry, const std::optional<RecordOf>& record) {
  if (entry.identity.is_dir)
    if (auto inside = platform::mount_within(entry)) return failed(EBUSY, *inside);
  // The last act goes by name, and a name in a shared folder may hold
  // another entry by the time it acts: the entry is taken into a private
  // folder of ours (journaled first), checked there, emptied and removed
  // there, and what the removal did is read from the entry held.
  platform::ActRecord claim;
  if (record) {
    auto records = platform::journal_folder_of(*record->folder, {});
    if (!records) return failed(records.error());
    claim.records = *records;
    claim.record = record->name;
  }
  // A folder moves into another folder only when it may be written (its
  // ".." changes): one of the user's own that is not writable gets the
  // owner's access first, on what is held, as a read-only attribute is
  // ignored elsewhere; put back should the folder stay.
  const std::optional<unsigned> self_granted = platform::grant_owner_access(entry);
  auto put_back = [&] {
    if (self_granted) platform::put_back_mode(entry, *self_granted);
  };
  auto own = OwnFolder::make(entry, claim);
  if (!own && way_without_own(own.error())) return remove_aside(entry, claim, record, put_back);
  if (!own) {
    put_back();
    return failed(own.error());
  }
  platform::RemoveError out;
  if (int err = own->take_in(entry, out.left_at)) {
    if (way_without_own(err) && out.left_at.empty() && platform::is_held_at(entry, entry.parent, entry.name)) {
      own->close();
      return remove_aside(entry, claim, record, put_back);
    }
    put_back();
    out.error = err;
    return std::unexpected(std::move(out));
  }
  platform::act_point("checked");
  // What is left goes back in view under its name (or beside it).
  auto stays = [&](int err, std::string mount_point = {}) {
    put_back();
    const std::string at = own->give_back(entry);
    out.error = err;
    out.mount_point = std::move(mount_point);
    out.left_at = at == entry.name ? std::string() : at.empty() ? own->where() : at;
    return std::unexpected(std::move(out));
  };
  if (entry.identity.is_dir) {
    // Emptied through a descriptor checked to be the folder held.
    if (auto emptied = platform::empty_folder_at(own->dir(), kInner, entry.identity); !emptied)
      return stays(emptied.error().error, emptied.error().mount_point);
    platform::act_point("emptied");
  }
  auto before = platform::link_count(entry);
  if (!before) return stays(before.error());
  auto removed = entry.identity.is_dir ? platform::remove_empty_folder_at(own->dir(), kInner)
                                       : platform::unlink_at(own->dir(), kInner);
  if (!removed) {
    // Something else under the name only we use: the entry changed.
    return stays(platform::is_held_at(entry, own->dir(), kInner) ? removed.error() : ESTALE);
  }
  platform::act_point("removed");
  auto after = platform::link_count(entry);
  // What went under the private name is known by what the entry held
  // lost: a folder removed has no link left, a file one fewer. Some FUSE
  // file systems answer ENOENT for what is held once the name it was
  // reached by is gone (a file with another name too): then what is left
  // tells, our private folder holding nothing any more.
  const bool dropped = after ? (entry.identity.is_dir ? *after == 0 : *after + 1 == *before)
                             : after.error() == ENOENT && platform::folder_is_empty(own->dir());
  // The record goes before the journal does: a kill between leaves the
  // journal to drop it.
  if (record && !platform::exists_at(entry.parent, entry.name)) (void)platform::unlink_at(*record->folder, record->name);
  own->close();
  if (!dropped) return failed(ESTALE);
  return {};
}

std::expected<void, int> remove_below(const std::string& root, std::string_view rel) {
  auto held = platform::hold_below(root, rel);
  if (!held) return std::unexpected(held.error());
  if (auto removed = remove(*held); !removed) return std::unexpected(removed.error().error);
  return {};
}

}  // namespace entries
