#include "engines/trash/restore_steps.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engines/acts/entries.h"
#include "engines/acts/entries_own.h"
#include "engines/trash/restore.h"
#include "engines/trash/trash_info.h"
#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/file_moves.h"
#include "platform/remover.h"
#include "platform/trash_places.h"

namespace trash {
namespace {

constexpr int kMaxTries = 100;
const std::string kInner(kInnerName);

std::unexpected<std::string> failed(int err) {
  return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed), platform::os_error_text(err)));
}

// Thrown by the step hook's end; caught where the restore began.
struct EndedByHook {};

std::uint64_t device_of(const platform::OpenDir& dir) {
  auto id = platform::folder_identity(dir);
  return id ? id->device : 0;
}

// The folders the steps act in, with the volumes they lie on now: an entry
// of a folder is judged ours by its inode on that folder's volume, which
// stays right when a volume comes back under another device number (the
// destination's folder is only given when it is on the volume the journal
// names: restore_repair.cpp compares the file system's own id).
struct Folders {
  const platform::OpenDir& files;
  const platform::OpenDir* info;
  std::string files_path;
  const platform::OpenDir* dest;  // null: the destination's volume is away
  std::uint64_t files_device = 0, dest_device = 0;
};

Folders folders_of(const RepairFolders& at) {
  return {*at.files, at.info, at.files_path, at.dest, device_of(*at.files), at.dest ? device_of(*at.dest) : 0};
}

std::string record_name(const std::string& item) { return item + std::string(platform::kTrashInfoSuffix); }

// Whether `stamp` is the entry recorded: its inode on the folder's volume,
// and where the journal has them its size and birth time, so that an entry
// that later took the same inode number is not taken for it.
bool is(const platform::FileStamp& stamp, std::uint64_t inode, std::uint64_t device,
        std::optional<std::uint64_t> size = std::nullopt, std::optional<std::uint64_t> birth = std::nullopt) {
  if (stamp.inode != inode || stamp.device != device) return false;
  if (size && stamp.size != *size) return false;
  return !birth || *birth == 0 || stamp.birth_ns == *birth;
}

// The item itself, on the trash's volume.
bool is_item(const Folders& at, const platform::FileStamp& stamp, const RestoreJournal& j) {
  return is(stamp, j.item_inode, at.files_device, j.item_size, j.item_birth);
}

// What the item stands as once placed, on the destination's volume: its
// copy, or the item itself.
bool is_placed(const Folders& at, const platform::FileStamp& stamp, const RestoreJournal& j) {
  if (j.copy_inode) return is(stamp, *j.copy_inode, at.dest_device, j.copy_size, j.copy_birth);
  return is(stamp, j.item_inode, at.dest_device, j.item_size, j.item_birth);
}

// The same, of the entry `name` of `dir` as it is now.
template <typename Is>
bool is_at(const platform::OpenDir& dir, const std::string& name, Is&& is_it) {
  auto stamp = platform::stamp_at(dir, name);
  return stamp && is_it(*stamp);
}

bool is_placed_at(const Folders& at, const platform::OpenDir& dir, const std::string& name, const RestoreJournal& j) {
  return is_at(dir, name, [&](const platform::FileStamp& s) { return is_placed(at, s, j); });
}

// A record of the Trash: a regular file.
bool is_record(const platform::FileStamp& stamp) { return stamp.kind == platform::EntryKind::file; }

void left_alone(const RestoreJournal& j, std::string_view where, std::string_view name) {
  spdlog::warn("trash: the restore of {} left {} in {} alone: it is not what the restore put there", j.item, name,
               where);
}

// The restore's own folder T, open, when it is still the one it made; none
// when it is gone or is not ours. A T named but not yet recorded can only
// be empty: removed if it is, else left alone.
std::expected<std::optional<platform::OpenDir>, int> own_folder(const Folders& at, const RestoreJournal& j) {
  if (j.temp.empty()) return std::nullopt;
  auto id = platform::identity_at(*at.dest, j.temp);
  if (!id && id.error() == ENOENT) return std::nullopt;
  if (!id) return std::unexpected(id.error());
  if (!id->is_dir) return std::nullopt;
  if (!j.temp_inode) {
    (void)platform::remove_empty_folder_at(*at.dest, j.temp);
    return std::nullopt;
  }
  if (id->inode != *j.temp_inode || id->device != at.dest_device) return std::nullopt;
  auto dir = platform::open_folder_at(*at.dest, j.temp.c_str());
  if (!dir) return std::unexpected(dir.error());
  return std::optional<platform::OpenDir>(std::move(*dir));
}

// Moves the held entry of T (a folder only the restore writes) out beside
// the destination under a visible free name: the one reserved before the
// item was placed, else the destination's name with the seconds and a
// number, made to fit the file system. Gives that name, or "" when none
// could be taken (`err` says why).
std::string keep_visible(const Folders& at, const platform::HeldEntry& held, const RestoreJournal& j,
                         int* err = nullptr) {
  const std::size_t max = platform::name_max(*at.dest);
  const std::string& base = j.leaf.empty() ? held.name : j.leaf;
  int why = EEXIST;
  for (int n = j.kept.empty() ? 0 : -1; n < kMaxTries; ++n) {
    const std::string to = n < 0 ? j.kept : renamed_leaf(base, j.seconds, n, max);
    auto moved = entries::place(held, *at.dest, to);
    if (moved) return to;
    why = moved.error();
    if (why != EEXIST) break;
  }
  if (err) *err = why;
  return {};
}

// What clearing T left undone.
struct Cleared {
  bool done = true;           // T is gone
  bool old_hidden = false;    // the old entry, not wholly removed, could not be kept in view
  std::string why;            // why it was neither removed nor kept
};

// Empties T and removes it. The entry in it is removed when it is the
// restore's copy, or (with `placed`) the old entry that was judged; the
// item itself is left for its own step. Anything else, and what of the old
// entry could not be removed, is moved beside the destination under a
// visible name (`kept` gets its name). Nothing else is ever removed.
Cleared clear_own(const Folders& at, const RestoreJournal& j, bool placed, std::string* kept) {
  Cleared out;
  if (!at.dest) {
    out.done = j.temp.empty();
    return out;
  }
  auto own = own_folder(at, j);
  if (!own) {
    out.done = false;
    return out;
  }
  if (!*own) return out;
  const platform::OpenDir& dir = **own;
  std::vector<std::string> names;
  (void)platform::read_dir_entries(dir, [&](const platform::RawEntry& e) {
    names.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  const std::string dir_path = j.folder + "/" + j.temp;
  for (const auto& name : names) {
    // Held, judged on what is held, and acted on as held.
    auto held = entries::hold_at(dir, dir_path, name);
    if (!held) continue;
    auto stamp = platform::stamp_of_held(*held);
    if (!stamp) continue;
    const bool same_volume = stamp->device == at.dest_device;
    const bool item = is_item(at, *stamp, j);
    const bool copy = name == kInner && same_volume && !item &&
                      (j.copy_inode ? is_placed(at, *stamp, j) : j.step == RestoreStep::copy_in);
    const bool old = name == kInner && placed && same_volume && !item && j.old_inode && stamp->inode == *j.old_inode;
    if (item) {
      out.done = false;  // the item goes back to the Trash first, by its own step
      continue;
    }
    std::string removal_error;
    if (copy || old) {
      auto removed = entries::remove(*held);
      if (removed) continue;
      removal_error = removal_error_text(removed.error());
      if (copy) {
        out.done = false;  // a copy of ours is never left in view: it waits for the next try
        continue;
      }
      // What of it stays is back in T, perhaps under another name.
      const std::string& left_at = removed.error().left_at;
      if (!left_at.empty() && left_at.find('/') == std::string::npos)
        if (auto again = entries::hold_at(dir, dir_path, left_at)) held = std::move(again);
    }
    int err = 0;
    std::string to = keep_visible(at, *held, j, &err);
    if (!to.empty()) {
      if (kept) *kept = std::move(to);
      continue;
    }
    out.done = false;
    if (old) {
      out.old_hidden = true;
      out.why = removal_error.empty() ? platform::os_error_text(err) : removal_error;
    }
  }
  if (out.done) out.done = platform::remove_empty_folder_at(*at.dest, j.temp).has_value();
  return out;
}

// Takes back move_in: the item, still in T, goes back to its aside name.
bool undo_move_in(const Folders& at, const RestoreJournal& j) {
  if (j.temp.empty() || !at.dest) return j.temp.empty();
  auto own = own_folder(at, j);
  if (!own) return false;
  if (!*own) return true;
  // Only the item goes back (a copy across volumes is cleared with T):
  // held, judged on what is held, and placed as held.
  auto held = entries::hold_at(**own, j.folder + "/" + j.temp, kInner);
  if (!held) return held.error() == ENOENT;
  auto stamp = platform::stamp_of_held(*held);
  if (!stamp) return false;
  if (!is_item(at, *stamp, j)) return true;
  auto back = entries::place(*held, at.files, j.aside);
  return back || back.error() == ENOENT;
}

// Takes back set_aside: the item, if it is what stands at the aside name,
// The empty folder or empty file a move made at `name` of `dir` to claim
// the name where the file system has neither RENAME_NOREPLACE nor links
// (platform::place_at), left by a process ended before the entry was
// renamed over it, goes: an empty folder or an empty file of the running
// user, changed no earlier than the restore began. Anything else stays.
// True when it went.
bool drop_placeholder(const platform::OpenDir& dir, const std::string& dir_path, const std::string& name,
                      std::uint64_t since) {
  auto held = entries::hold_at(dir, dir_path, name);
  if (!held) return false;
  auto stamp = platform::stamp_of_held(*held);
  if (!stamp || stamp->ctime < since) return false;
  if (stamp->kind == platform::EntryKind::directory)
    return static_cast<bool>(platform::remove_empty_folder_at(dir, name));
  if (stamp->kind != platform::EntryKind::file || stamp->size != 0) return false;
  return static_cast<bool>(entries::remove(*held));
}

// goes back to its own name, and its record with it. Anything else at the
// aside name (an entry another program put in the Trash under that name)
// is left alone, and so is the record there.
bool undo_set_aside(const Folders& at, const RestoreJournal& j) {
  // Held, judged on what is held, and moved as held: an entry exchanged in
  // meanwhile stays at the aside name, and neither the item's name nor its
  // record is given to it.
  auto back = entries::move_judged(at.files, j.aside, at.files, j.item,
                                   [&](const platform::FileStamp& s) { return is_item(at, s, j); }, true);
  // What a move claimed the aside name with, the item never placed over it.
  if (!back && back.error() == ESTALE && drop_placeholder(at.files, at.files_path, j.aside, j.seconds))
    back = std::unexpected(ENOENT);
  if (!back && back.error() == ESTALE) {
    left_alone(j, "the Trash", j.aside);
    return true;
  }
  if (!back && back.error() != ENOENT) return false;
  const bool moved = back.has_value();
  // The record at the aside name is the item's when the item itself stood
  // there, or when the journal says it followed the item.
  if (!at.info || (!moved && !j.record_moved)) return true;
  auto record = entries::move_judged(*at.info, record_name(j.aside), *at.info, record_name(j.item), is_record, true);
  // The record still under the item's name: what stands at the aside name
  // can only be the empty file its move claimed that name with.
  if (!record && record.error() == EEXIST) (void)drop_placeholder(*at.info, {}, record_name(j.aside), j.seconds);
  return record || record.error() == ENOENT || record.error() == EEXIST;
}

// Whether a restore whose journal names `place` placed the item: not while
// the item (or its copy) is still in T. None while the destination's
// folder is away.
std::optional<bool> was_placed(const Folders& at, const RestoreJournal& j) {
  if (j.step < RestoreStep::place) return false;
  if (j.step > RestoreStep::place) return true;
  if (!at.dest) return std::nullopt;
  if (!j.leaf.empty() && is_placed_at(at, *at.dest, j.leaf, j)) return true;
  auto own = own_folder(at, j);
  if (!own) return std::nullopt;
  // In T, the restore's own folder, the inode alone tells the item or its
  // copy, and a doubt keeps it "not placed": the Trash's own stays.
  if (*own && platform::exists_at(**own, kInner))
    return !is_at(**own, kInner, [&](const platform::FileStamp& s) {
      return is(s, j.copy_inode.value_or(j.item_inode), at.dest_device);
    });
  // Neither here nor there: moved on by someone else. On one volume it has
  // left the Trash either way; a copy is not trusted over the Trash's own.
  return !j.copy_inode;
}

// leave_trash: across volumes the item goes from F/A (back to its name
// when it cannot); the record goes once nothing has the item's name.
// Whatever else stands at F/A is left alone.
bool leave_trash(const Folders& at, const RestoreJournal& j, bool* left) {
  auto held = entries::hold_at(at.files, at.files_path, j.aside);
  if (!held) return held.error() == ENOENT;
  auto stamp = platform::stamp_of_held(*held);
  if (!stamp || !is_item(at, *stamp, j)) {
    left_alone(j, "the Trash", j.aside);
    return true;
  }
  if (j.copy_inode && entries::remove(*held)) return true;
  if (left) *left = false;
  return undo_set_aside(at, j);
}

// The item's record goes once the item has left: from the aside name it
// followed the item to, once nothing stands there (an earlier version's
// journal: from the item's own name, once that is free).
bool drop_record(const Folders& at, const RestoreJournal& j) {
  if (!at.info) return false;
  const std::string& name = j.record_moved ? j.aside : j.item;
  if (platform::exists_at(at.files, name)) return true;
  auto gone = platform::unlink_at(*at.info, record_name(name));
  return gone || gone.error() == ENOENT;
}

// Where the journal of a restore under way is kept, and how it is written
// again before each step (each time flushed to the disk with its folder).
class Journal {
 public:
  explicit Journal(const platform::OpenDir& info) : info_(info) {}
  RestoreJournal data;
  // Claims a free aside name in `files` (its record's name in info/ free
  // too, as the record follows the item there) and writes the first
  // journal for it. Error: errno.
  int create(const platform::OpenDir& files) {
    for (int tries = 0;; ++tries) {
      data.aside = fmt::format("{}{}-{}", kAsidePrefix, data.seconds, tries);
      if (platform::exists_at(files, data.aside) || platform::exists_at(info_, record_name(data.aside))) {
        if (tries >= kMaxTries) return EEXIST;
        continue;
      }
      name_ = data.aside + std::string(kJournalSuffix);
      auto made = platform::write_file_at(info_, name_, journal_text(data), false);
      if (made) return 0;
      name_.clear();
      if (made.error() != EEXIST || tries >= kMaxTries) return made.error();
    }
  }
  int save(RestoreStep step) {
    data.step = step;
    auto saved = platform::write_file_at(info_, name_, journal_text(data), true);
    return saved ? 0 : saved.error();
  }
  void drop() {
    if (!name_.empty()) (void)platform::unlink_at(info_, name_);
  }

 private:
  const platform::OpenDir& info_;
  std::string name_;
};

// One restore's run through its steps.
class Run {
 public:
  Run(const RestorePlan& plan, const std::string& dest_text, bool is_folder, const StepHook& hook)
      : plan_(plan), dest_text_(dest_text), is_folder_(is_folder), hook_(hook), journal_(*plan.info),
        at_{plan.item->parent, plan.info, plan.item->parent_path, plan.dest, device_of(plan.item->parent),
            device_of(*plan.dest)} {}
  // Ended by the step hook, as a process that ends would be: T and its
  // journal stay for the next listing.
  ~Run() {
    if (own_) own_->abandon();
  }

  std::expected<RestoreDone, std::string> run() {
    auto placed = before_placing();
    if (!placed) {
      // Every step taken so far is taken back; what cannot be stays in the
      // journal for the next listing.
      bool clean = take_back();
      if (clean) drop_journals();
      return std::unexpected(placed.error());
    }
    // Placed: the restore has happened, and what is left is finished.
    RestoreDone done;
    bool clean = begin(RestoreStep::clear_old) == 0;
    const Cleared cleared = clear_own(at_, j(), true, &done.kept);
    clean = cleared.done && clean;
    if (cleared.done) close_own();
    end(RestoreStep::clear_old);
    if (cleared.old_hidden) {
      // What is left of the old entry could be neither removed nor kept in
      // view: nothing of ours stays hidden under a success, so the two
      // trade places back and the restore is taken back.
      if (unplace()) {
        if (take_back()) drop_journals();
        return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dest_text_, cleared.why));
      }
      // Not even that: the reply names where the old entry is, and the
      // journal stays for the next listing to bring it into view.
      done.kept = j().temp + "/" + kInner;
    }
    // Across volumes the copy is on the disk before the Trash's own goes.
    if (j().copy_inode) (void)platform::sync_volume(*plan_.dest);
    clean = begin(RestoreStep::leave_trash) == 0 && clean;
    clean = leave_trash(at_, j(), &done.left_trash) && clean;
    if (done.left_trash) clean = drop_record(at_, j()) && clean;
    end(RestoreStep::leave_trash);
    if (clean) drop_journals();
    return done;
  }

 private:
  RestoreJournal& j() { return journal_.data; }

  int begin(RestoreStep step) {
    const int err = journal_.save(step);
    if (!err && hook_ && hook_(step, false)) throw EndedByHook{};
    return err;
  }
  void end(RestoreStep step) {
    if (hook_ && hook_(step, true)) throw EndedByHook{};
  }

  bool take_back() {
    bool clean = undo_move_in(at_, j());
    clean = clear_own(at_, j(), false, nullptr).done && clean;
    return undo_set_aside(at_, j()) && clean;
  }

  const platform::OpenDir& own() const { return own_->dir(); }
  // T is gone (or was never made): its journal goes with it.
  void close_own() {
    if (own_) own_->close();
    own_.reset();
  }
  // Everything is done: T's journal goes first, then the restore's.
  void drop_journals() {
    close_own();
    journal_.drop();
  }

  std::expected<void, std::string> before_placing();
  std::expected<void, std::string> reserve_kept();
  std::expected<void, std::string> set_aside();
  std::expected<void, std::string> make_own();
  std::expected<bool, std::string> move_in();
  std::expected<void, std::string> copy_in();
  std::expected<void, std::string> place();
  bool unplace();

  const RestorePlan& plan_;
  const std::string& dest_text_;
  bool is_folder_;
  const StepHook& hook_;
  Journal journal_;
  Folders at_;
  std::optional<platform::HeldEntry> aside_;  // the item under its aside name
  // The restore's own folder T: named in a journal of its own before it is
  // made, so that it is found whatever becomes of this restore's journal.
  std::optional<entries::OwnFolder> own_;
  int rename_error_ = 0;  // why move_in could not rename
  std::optional<std::string> mount_;  // a mount inside the item, named while the item has its own name
};

std::expected<void, std::string> Run::before_placing() {
  RestoreJournal& jr = j();
  const platform::HeldEntry& item = *plan_.item;
  jr.seconds = plan_.seconds;
  jr.item = item.name;
  jr.item_device = item.identity.device;
  jr.item_inode = item.identity.inode;
  jr.record_moved = true;
  jr.folder = plan_.dest_path;
  jr.leaf = plan_.leaf;
  auto folder_id = platform::folder_identity(*plan_.dest);
  if (!folder_id) return failed(folder_id.error());
  jr.folder_device = folder_id->device;
  jr.folder_inode = folder_id->inode;
  jr.folder_volume = platform::volume_id(*plan_.dest).value_or(0);
  if (plan_.old) {
    jr.old_inode = plan_.old->inode;
    if (auto r = reserve_kept(); !r) return r;
  }
  mount_ = platform::mount_within(item);
  if (int err = journal_.create(item.parent)) return failed(err);
  if (hook_ && hook_(RestoreStep::set_aside, false)) throw EndedByHook{};
  if (auto r = set_aside(); !r) return r;
  end(RestoreStep::set_aside);
  if (auto r = make_own(); !r) return r;
  end(RestoreStep::make_own);
  if (int err = begin(RestoreStep::move_in)) return failed(err);
  auto moved = move_in();
  if (!moved) return std::unexpected(moved.error());
  end(RestoreStep::move_in);
  if (!*moved) {
    if (int err = begin(RestoreStep::copy_in)) return failed(err);
    if (auto r = copy_in(); !r) return r;
    end(RestoreStep::copy_in);
  }
  if (int err = begin(RestoreStep::place)) return failed(err);
  if (auto r = place(); !r) return r;
  end(RestoreStep::place);
  return {};
}

// "overwrite": a visible name beside the destination is made sure of before
// anything moves, for what of the old entry may not be removable: the
// destination's folder must take new entries, and a name made to fit the
// file system must be free. None: the restore is refused.
std::expected<void, std::string> Run::reserve_kept() {
  auto refuse = [&](const std::string& why) {
    return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dest_text_, why));
  };
  if (auto writable = platform::may_write(*plan_.dest); !writable) return refuse(platform::os_error_text(writable.error()));
  const std::size_t max = platform::name_max(*plan_.dest);
  for (int n = 0; n < kMaxTries; ++n) {
    std::string name = renamed_leaf(plan_.leaf, plan_.seconds, n, max);
    if (name == plan_.leaf || platform::exists_at(*plan_.dest, name)) continue;
    j().kept = std::move(name);
    return {};
  }
  return refuse(std::string(kNoKeptName));
}

std::expected<void, std::string> Run::set_aside() {
  const platform::HeldEntry& item = *plan_.item;
  // What is set aside must be the item held: another entry swapped in for
  // it meanwhile goes back at once to the name it was taken from (the
  // journal knows only the item, so it could not tell that entry later).
  if (auto set = entries::move(item, item.parent, j().aside, true); !set) {
    const int err = set.error().error;
    if (err == ENOENT && !platform::exists_at(item.parent, item.name)) return std::unexpected(std::string(kFileNotFound));
    return failed(err);
  }
  auto held = entries::hold_at(item.parent, item.parent_path, j().aside);
  if (!held) return failed(held.error());
  // What tells the item from an entry that later takes its inode number,
  // read on what is held where it is known to be the item.
  if (auto stamp = platform::stamp_of_held(*held); stamp && stamp->identity() == item.identity) {
    j().item_size = stamp->size;
    if (stamp->birth_ns) j().item_birth = stamp->birth_ns;
  }
  aside_ = std::move(*held);
  // The record follows the item, so that the item keeps its name and
  // original path in the listing whatever becomes of this journal.
  auto record = entries::move_judged(*plan_.info, record_name(item.name), *plan_.info, record_name(j().aside), is_record,
                                     true);
  if (!record && record.error() != ENOENT) return failed(record.error());
  return {};
}

std::expected<void, std::string> Run::make_own() {
  if (int err = begin(RestoreStep::make_own)) return failed(err);
  const platform::HeldEntry& item = *plan_.item;
  auto files = platform::journal_folder_of(item.parent, item.parent_path);
  auto dest = platform::journal_folder_of(*plan_.dest, plan_.dest_path);
  auto info = platform::journal_folder_of(*plan_.info, {});
  if (!files || !dest || !info) return failed(!files ? files.error() : !dest ? dest.error() : info.error());
  platform::ActRecord record;
  record.kind = platform::ActRecord::Kind::restore;
  record.from = *files;
  record.name = j().aside;
  record.item_inode = item.identity.inode;
  record.item_dir = item.identity.is_dir;
  record.item_birth = j().item_birth.value_or(0);
  record.to = *dest;
  record.to_name = plan_.leaf;
  record.records = *info;
  record.record = record_name(j().item);
  record.old_inode = j().old_inode;
  for (int tries = 0;; ++tries) {
    auto own = entries::OwnFolder::make_in(*plan_.dest, record);
    if (!own) return failed(own.error());
    // Never the destination's own name, nor the one kept for the old entry.
    if (own->name() != plan_.leaf && own->name() != j().kept) {
      own_.emplace(std::move(*own));
      break;
    }
    if (tries >= kMaxTries) return failed(EEXIST);
  }
  j().temp = own_->name();
  j().temp_inode = own_->record().own_inode;
  return {};
}

// Gives false when the item could not be renamed into T (another volume).
std::expected<bool, std::string> Run::move_in() {
  auto moved = entries::move(*aside_, own(), kInner, true);
  if (moved) return true;
  // Another entry under the aside name went back there.
  if (moved.error().error == ESTALE) return failed(ESTALE);
  rename_error_ = moved.error().error;
  return false;
}

std::expected<void, std::string> Run::copy_in() {
  auto copy_failed = [&](const std::string& why) {
    return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed),
                                       is_folder_ ? why : fmt::format(fmt::runtime(kBothFailed), platform::os_error_text(rename_error_), why)));
  };
  // A mount inside the item would be copied across and could never leave
  // the Trash; an item that cannot leave it is not copied either.
  if (mount_) return copy_failed(fmt::format(fmt::runtime(entries::kMountPointInside), *mount_));
  if (auto blocker = platform::removal_blocker(*aside_)) return copy_failed(removal_error_text(*blocker));
  if (auto copy = platform::copy_held_entry(*aside_, own(), kInner); !copy) return copy_failed(platform::os_error_text(copy.error()));
  auto made = platform::identity_at(own(), kInner);
  if (!made) return copy_failed(platform::os_error_text(made.error()));
  j().copy_inode = made->inode;
  auto stamp = platform::stamp_at(own(), kInner);
  if (stamp) {
    j().copy_size = stamp->size;
    if (stamp->birth_ns) j().copy_birth = stamp->birth_ns;
  }
  // T's own journal knows the copy too, by identity: whatever becomes of
  // this restore's journal, the copy is found for ours and removed.
  platform::ActRecord known = own_->record();
  known.copy_inode = made->inode;
  known.copy_birth = stamp ? stamp->birth_ns : 0;
  known.copy_size = stamp ? stamp->size : 0;
  if (int err = own_->note(known)) return copy_failed(platform::os_error_text(err));
  return {};
}

std::expected<void, std::string> Run::place() {
  // The item (or its copy) as it stands in T, held.
  auto held = entries::hold_at(own(), plan_.dest_path + "/" + own_->name(), kInner);
  if (!held) return failed(held.error() == ENOENT ? ESTALE : held.error());
  if (plan_.old) {
    // The two trade places in one step; whatever came out is judged by
    // identity in clear_old and removed only if it is the entry judged.
    auto swapped = entries::exchange(*held, *plan_.dest, plan_.leaf);
    if (swapped) return {};
    const int err = swapped.error() == ENOENT ? ESTALE : swapped.error();
    return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dest_text_, platform::os_error_text(err)));
  }
  auto in = entries::place(*held, *plan_.dest, plan_.leaf);
  if (in) return {};
  if (in.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dest_text_));
  return failed(in.error());
}

// Takes back `place` of an "overwrite" whose old entry is still in T: the
// placed item and the old entry trade places again, checked by identity on
// both sides (a trade that brought anything else back is traded again).
// The journal names `place` again first, so an end meanwhile is judged by
// identity as for any `place`.
bool Run::unplace() {
  if (!plan_.old || !own_ || !is_placed_at(at_, *plan_.dest, plan_.leaf, j())) return false;
  auto old = entries::hold_at(own(), plan_.dest_path + "/" + own_->name(), kInner);
  if (!old || begin(RestoreStep::place) != 0) return false;
  if (!entries::exchange(*old, *plan_.dest, plan_.leaf)) return false;
  if (is_placed_at(at_, own(), kInner, j())) return true;
  // Something else came in: the two trade places again.
  if (auto other = entries::hold_at(own(), plan_.dest_path + "/" + own_->name(), kInner))
    (void)entries::exchange(*other, *plan_.dest, plan_.leaf);
  return false;
}

}  // namespace

std::string removal_error_text(const platform::RemoveError& err) {
  if (!err.mount_point.empty()) return fmt::format(fmt::runtime(entries::kMountPointInside), err.mount_point);
  return platform::os_error_text(err.error);
}

std::expected<RestoreDone, std::string> run_restore(const RestorePlan& plan, const std::string& dest_text,
                                                    bool is_folder, const StepHook& hook) {
  try {
    return Run(plan, dest_text, is_folder, hook).run();
  } catch (const EndedByHook&) {
    return std::unexpected(std::string(kEndedByHook));
  }
}

bool repair_restore(const RepairFolders& given, const RestoreJournal& j) {
  const Folders at = folders_of(given);
  const std::optional<bool> placed = was_placed(at, j);
  if (!placed) return false;  // only the destination's folder can tell: it waits for it
  if (*placed) {
    bool done = clear_own(at, j, true, nullptr).done;
    bool left = true;
    done = leave_trash(at, j, &left) && done;
    if (left) done = drop_record(at, j) && done;
    return done;
  }
  return take_back_restore(given, j);
}

bool clear_restore_folder(const RepairFolders& given, const RestoreJournal& j) {
  return clear_own(folders_of(given), j, false, nullptr).done;
}

bool take_back_restore(const RepairFolders& given, const RestoreJournal& j) {
  const Folders at = folders_of(given);
  // Ended while placing: what claimed the destination's name for the item
  // (no RENAME_NOREPLACE, and for a file no links) goes, so the item gets
  // its own place back when it is restored again.
  if (j.step == RestoreStep::place && !j.old_inode && at.dest && !j.leaf.empty())
    (void)drop_placeholder(*at.dest, j.folder, j.leaf, j.seconds);
  bool done = undo_move_in(at, j);
  done = clear_own(at, j, false, nullptr).done && done;
  return undo_set_aside(at, j) && done;
}

}  // namespace trash
