#include "engines/trash/restore_steps.h"

#include <cerrno>
#include <vector>

#include <fmt/format.h>

#include "engines/trash/deletion.h"
#include "engines/trash/restore.h"
#include "engines/trash/trash_info.h"
#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/file_moves.h"
#include "platform/remover.h"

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
  return id ? id->first : 0;
}

// The folders the steps act in, with the volumes they lie on now: an entry
// of a folder is judged ours by its inode on that folder's volume, which
// stays right when a volume comes back under another device number.
struct Folders {
  const platform::OpenDir& files;
  std::string files_path;
  const platform::OpenDir* dest;  // null: the destination's volume is away
  std::uint64_t files_device = 0, dest_device = 0;
};

Folders folders_of(const RepairFolders& at) {
  return {*at.files, at.files_path, at.dest, device_of(*at.files), at.dest ? device_of(*at.dest) : 0};
}

bool is(const std::expected<platform::FileIdentity, int>& id, std::uint64_t inode, std::uint64_t device) {
  return id && id->inode == inode && id->device == device;
}

// What the item stands as once placed: the item itself, or its copy.
std::uint64_t placed_inode(const RestoreJournal& j) { return j.copy_inode.value_or(j.item_inode); }

std::expected<platform::HeldEntry, int> hold(const platform::OpenDir& dir, const std::string& dir_path,
                                             const std::string& name) {
  auto copy = platform::dup_folder(dir);
  if (!copy) return std::unexpected(copy.error());
  return platform::hold_entry(std::move(*copy), dir_path, name);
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

// Moves the entry `name` of T out beside the destination under a visible
// free name; gives that name, or "" when it could not be moved.
std::string keep_visible(const Folders& at, const platform::OpenDir& own, const std::string& name,
                         const RestoreJournal& j) {
  for (int n = 0; n < kMaxTries; ++n) {
    const std::string to = renamed_destination(j.leaf.empty() ? name : j.leaf, j.seconds, n);
    auto moved = platform::rename_noreplace_at(own, name, *at.dest, to);
    if (moved) return to;
    if (moved.error() != EEXIST) return {};
  }
  return {};
}

// Empties T and removes it. The entry in it is removed when it is the
// restore's copy, or (with `placed`) the old entry that was judged; the
// item itself is left for its own step. Anything else, and what of the old
// entry could not be removed, is moved beside the destination under a
// visible name (`kept` gets its name). Nothing else is ever removed.
bool clear_own(const Folders& at, const RestoreJournal& j, bool placed, std::string* kept) {
  if (!at.dest) return j.temp.empty();
  auto own = own_folder(at, j);
  if (!own) return false;
  if (!*own) return true;
  const platform::OpenDir& dir = **own;
  std::vector<std::string> names;
  (void)platform::read_dir_entries(dir, [&](const platform::RawEntry& e) {
    names.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  bool done = true;
  for (const auto& name : names) {
    auto id = platform::identity_at(dir, name);
    if (!id) continue;
    const bool same_volume = id->device == at.dest_device;
    const bool item = id->device == at.files_device && id->inode == j.item_inode;
    const bool copy = name == kInner && same_volume && !item &&
                      (j.copy_inode ? id->inode == *j.copy_inode : j.step == RestoreStep::copy_in && !item);
    const bool old = name == kInner && placed && same_volume && !item && j.old_inode && id->inode == *j.old_inode;
    if (item) {
      done = false;  // the item goes back to the Trash first, by its own step
      continue;
    }
    if (copy || old) {
      if (auto entry = hold(dir, j.folder + "/" + j.temp, name); entry && platform::remove_entry(*entry)) continue;
      if (copy) {
        done = false;  // a copy of ours is never left in view: it waits for the next try
        continue;
      }
    }
    std::string to = keep_visible(at, dir, name, j);
    if (to.empty()) done = false;
    else if (kept) *kept = std::move(to);
  }
  if (!done) return false;
  return platform::remove_empty_folder_at(*at.dest, j.temp).has_value();
}

// Takes back move_in: the item, still in T, goes back to its aside name.
bool undo_move_in(const Folders& at, const RestoreJournal& j) {
  if (j.temp.empty() || !at.dest) return j.temp.empty();
  auto own = own_folder(at, j);
  if (!own) return false;
  if (!*own) return true;
  if (!is(platform::identity_at(**own, kInner), j.item_inode, at.files_device)) return true;
  return platform::rename_noreplace_at(**own, kInner, at.files, j.aside).has_value();
}

// Takes back set_aside: what stands at the aside name came from the item's
// name (the step checks it is the item; a swap may still have put another
// entry there) and goes back to it.
bool undo_set_aside(const Folders& at, const RestoreJournal& j) {
  if (!platform::exists_at(at.files, j.aside)) return true;
  return platform::rename_noreplace_at(at.files, j.aside, at.files, j.item).has_value();
}

// Whether a restore whose journal names `place` placed the item: not while
// the item (or its copy) is still in T. None while the destination's
// folder is away.
std::optional<bool> was_placed(const Folders& at, const RestoreJournal& j) {
  if (j.step < RestoreStep::place) return false;
  if (j.step > RestoreStep::place) return true;
  if (!at.dest) return std::nullopt;
  if (!j.leaf.empty() && is(platform::identity_at(*at.dest, j.leaf), placed_inode(j), at.dest_device)) return true;
  auto own = own_folder(at, j);
  if (!own) return std::nullopt;
  if (*own) {
    auto inner = platform::identity_at(**own, kInner);
    if (inner) return !is(inner, placed_inode(j), at.dest_device);
  }
  // Neither here nor there: moved on by someone else. On one volume it has
  // left the Trash either way; a copy is not trusted over the Trash's own.
  return !j.copy_inode;
}

// leave_trash: across volumes the item goes from F/A (back to its name
// when it cannot); the record goes once nothing has the item's name.
bool leave_trash(const Folders& at, const RestoreJournal& j, bool* left) {
  bool done = true;
  if (platform::exists_at(at.files, j.aside)) {
    bool gone = false;
    if (j.copy_inode)
      if (auto entry = hold(at.files, at.files_path, j.aside);
          entry && entry->identity.inode == j.item_inode && entry->identity.device == at.files_device)
        gone = platform::remove_entry(*entry).has_value();
    if (!gone) {
      if (left) *left = false;
      done = undo_set_aside(at, j);
    }
  }
  return done;
}

bool drop_record(const platform::OpenDir& files, const platform::OpenDir& info, const RestoreJournal& j) {
  if (platform::exists_at(files, j.item)) return true;
  auto gone = platform::unlink_at(info, j.item + std::string(kInfoSuffix));
  return gone || gone.error() == ENOENT;
}

// Where the journal of a restore under way is kept, and how it is written
// again before each step.
class Journal {
 public:
  explicit Journal(const platform::OpenDir& info) : info_(info) {}
  RestoreJournal data;
  // Claims a free aside name in `files` and writes the first journal for
  // it. Error: errno.
  int create(const platform::OpenDir& files) {
    for (int tries = 0;; ++tries) {
      data.aside = fmt::format("{}{}-{}", kAsidePrefix, data.seconds, tries);
      if (platform::exists_at(files, data.aside)) {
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
        at_{plan.item->parent, plan.item->parent_path, plan.dest, device_of(plan.item->parent), device_of(*plan.dest)} {}

  std::expected<RestoreDone, std::string> run() {
    auto placed = before_placing();
    if (!placed) {
      // Every step taken so far is taken back; what cannot be stays in the
      // journal for the next listing.
      bool clean = take_back();
      if (clean) journal_.drop();
      return std::unexpected(placed.error());
    }
    // Placed: the restore has happened, and what is left is finished.
    RestoreDone done;
    bool clean = begin(RestoreStep::clear_old) == 0;
    clean = clear_own(at_, j(), true, &done.kept) && clean;
    end(RestoreStep::clear_old);
    clean = begin(RestoreStep::leave_trash) == 0 && clean;
    clean = leave_trash(at_, j(), &done.left_trash) && clean;
    if (done.left_trash) clean = drop_record(at_.files, *plan_.info, j()) && clean;
    end(RestoreStep::leave_trash);
    if (clean) journal_.drop();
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
    clean = clear_own(at_, j(), false, nullptr) && clean;
    return undo_set_aside(at_, j()) && clean;
  }

  std::expected<void, std::string> before_placing();
  std::expected<void, std::string> set_aside();
  std::expected<void, std::string> make_own();
  std::expected<bool, std::string> move_in();
  std::expected<void, std::string> copy_in();
  std::expected<void, std::string> place();

  const RestorePlan& plan_;
  const std::string& dest_text_;
  bool is_folder_;
  const StepHook& hook_;
  Journal journal_;
  Folders at_;
  std::optional<platform::HeldEntry> aside_;  // the item under its aside name
  platform::OpenDir own_;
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
  jr.folder = plan_.dest_path;
  jr.leaf = plan_.leaf;
  auto folder_id = platform::folder_identity(*plan_.dest);
  if (!folder_id) return failed(folder_id.error());
  jr.folder_device = folder_id->first;
  jr.folder_inode = folder_id->second;
  jr.folder_volume = platform::volume_id(*plan_.dest).value_or(0);
  if (plan_.old) jr.old_inode = plan_.old->inode;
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

std::expected<void, std::string> Run::set_aside() {
  const platform::HeldEntry& item = *plan_.item;
  if (auto set = platform::rename_noreplace_at(item.parent, item.name, item.parent, j().aside); !set) {
    if (set.error() == ENOENT && !platform::exists_at(item.parent, item.name))
      return std::unexpected(std::string(kFileNotFound));
    return failed(set.error());
  }
  // What was set aside must be the item held: a swap meanwhile is taken back.
  auto held = hold(item.parent, item.parent_path, j().aside);
  if (!held) return failed(held.error());
  if (held->identity.inode != item.identity.inode || held->identity.device != item.identity.device)
    return failed(ESTALE);
  aside_ = std::move(*held);
  return {};
}

std::expected<void, std::string> Run::make_own() {
  for (int tries = 0;; ++tries) {
    j().temp = fmt::format("{}{}-{}", kAsidePrefix, j().seconds, tries);
    if (platform::exists_at(*plan_.dest, j().temp)) {
      if (tries >= kMaxTries) return failed(EEXIST);
      continue;
    }
    if (int err = begin(RestoreStep::make_own)) return failed(err);
    bool made = false;
    auto dir = platform::open_or_make_folder_at(*plan_.dest, j().temp, &made);
    if (dir && made) {
      own_ = std::move(*dir);
      break;
    }
    if (tries >= kMaxTries) return failed(dir ? EEXIST : dir.error());
  }
  auto id = platform::folder_identity(own_);
  if (!id) return failed(id.error());
  j().temp_inode = id->second;
  return {};
}

// Gives false when the item could not be renamed into T (another volume).
std::expected<bool, std::string> Run::move_in() {
  auto moved = platform::rename_noreplace_at(at_.files, j().aside, own_, kInner);
  if (!moved) {
    rename_error_ = moved.error();
    return false;
  }
  if (!is(platform::identity_at(own_, kInner), j().item_inode, at_.files_device)) return failed(ESTALE);
  return true;
}

std::expected<void, std::string> Run::copy_in() {
  auto copy_failed = [&](const std::string& why) {
    return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed),
                                       is_folder_ ? why : fmt::format(fmt::runtime(kBothFailed), platform::os_error_text(rename_error_), why)));
  };
  // A mount inside the item would be copied across and could never leave
  // the Trash; an item that cannot leave it is not copied either.
  if (mount_) return copy_failed(fmt::format(fmt::runtime(kMountPointInside), *mount_));
  if (auto blocker = platform::removal_blocker(*aside_)) return copy_failed(removal_error_text(*blocker));
  if (auto copy = platform::copy_held_entry(*aside_, own_, kInner); !copy) return copy_failed(platform::os_error_text(copy.error()));
  auto made = platform::identity_at(own_, kInner);
  if (!made) return copy_failed(platform::os_error_text(made.error()));
  j().copy_inode = made->inode;
  return {};
}

std::expected<void, std::string> Run::place() {
  if (plan_.old) {
    // The two trade places in one step; whatever came out is judged by
    // identity in clear_old and removed only if it is the entry judged.
    auto swapped = platform::rename_exchange_at(own_, kInner, *plan_.dest, plan_.leaf);
    if (swapped) return {};
    const int err = swapped.error() == ENOENT ? ESTALE : swapped.error();
    return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dest_text_, platform::os_error_text(err)));
  }
  auto in = platform::rename_noreplace_at(own_, kInner, *plan_.dest, plan_.leaf);
  if (in) return {};
  if (in.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dest_text_));
  return failed(in.error());
}

}  // namespace

std::string removal_error_text(const platform::RemoveError& err) {
  if (!err.mount_point.empty()) return fmt::format(fmt::runtime(kMountPointInside), err.mount_point);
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
    bool done = clear_own(at, j, true, nullptr);
    bool left = true;
    done = leave_trash(at, j, &left) && done;
    if (left) done = drop_record(at.files, *given.info, j) && done;
    return done;
  }
  bool done = undo_move_in(at, j);
  done = clear_own(at, j, false, nullptr) && done;
  return undo_set_aside(at, j) && done;
}

}  // namespace trash
