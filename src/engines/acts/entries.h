// The one module that acts on entries (engines/acts). Every destructive
// command (to the Trash, for good, the Downloads clean-up, the duplicate
// moves, Empty Trash, the browser cleaner), every step of a restore and its
// repair, and the removal of stray files of ours (the settings' temporary
// files among them) go through here; the commands only turn JSON into calls
// to it. It is the floor of the engines: the other engine areas (the Trash's
// listing and restore among them) may use it, and it uses none of them. The
// system calls are the platform's (held_path.h, remover.h, file_moves.h,
// act_journal.h, trash_places.h); the order is this module's:
//
//   hold   the path is reached once from "/" without following a link, the
//          entry held (O_PATH) with its folder open: one identity, one
//          stamp (file_identity.h), read from what is held;
//   judge  what is held, against the guards: the path's form, home and
//          root, the protected folders (by the text the user keeps and by
//          identity), the Trash's own folders and records, and, for a file
//          a listing showed, still that file (our own act on another name
//          of it does not count, another program's write does);
//   act    relative to the held folder, never replacing anything: a move
//          (RENAME_NOREPLACE; without it, through a private folder of
//          ours, and only where the volume can place the entry from
//          there and back: a hard link for a file, a folder renamed over
//          an empty one for a folder, as probed once per volume;
//          elsewhere the entry is never taken in), an exchange
//          (RENAME_EXCHANGE), a removal (inside a private folder of ours,
//          or, where none can be made or used, under a private name in the
//          entry's own folder);
//          every private name is journaled (act_journal.h) before it is
//          used, and the private folder's identity once it is made: it is
//          ours by that identity, never by the owner the volume shows (one
//          that shows it as another's from the start gets it removed again
//          and no private folder);
//   check  by identity what the act did: what arrived is what was held,
//          else it goes back and the answer is "changed"; what a removal
//          took, the held entry's link count says, or, where the volume
//          answers ENOENT for an entry whose name is gone (FUSE), our
//          private folder left empty.
//
// Trust: any process in the user's folders may race every step (rename,
// swap, link, replace an entry or a folder on the way); none of that makes
// an act touch another entry than the one judged. A process of the same
// user that writes inside our private folders (0700, named in a journal
// the instant before they are made) is out of scope: it could remove the
// user's files itself.
//
// What a kill leaves under a name of ours the next start or Trash listing
// finishes or takes back (finish_interrupted_acts), trusting a journal only
// as far as it names what an act of ours can have used (damaged or foreign
// journals are in scope): a move killed between the link at its new name
// and the unlink in our folder is finished (one copy, in one place). Any
// thread; blocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_guard.h"
#include "platform/file_identity.h"
#include "platform/held_path.h"
#include "platform/remover.h"
#include "platform/trash_places.h"

namespace entries {

// ---- texts -----------------------------------------------------------------

inline constexpr std::string_view kPathChanged = guard::kPathChanged;
inline constexpr std::string_view kTrashMoveFailed = "Failed to move to trash";
// The same, with why: the failing call and the system's message.
inline constexpr std::string_view kTrashMoveFailedWhy = "Failed to move to trash: {}";
// The volume of {} has no block left for the user: the Trash cannot take
// anything in there, and only a removal frees it.
inline constexpr std::string_view kVolumeFull =
    "Failed to move to trash: {} is on a full volume. Delete Permanently or Empty Trash can free space on it";
inline constexpr std::string_view kNotFound = "Not found: {}";
inline constexpr std::string_view kCannotRemove = "Cannot remove {}: {}";
inline constexpr std::string_view kMountPointInside = "{} is a mount point";
inline constexpr std::string_view kTrashMoveMount = "Failed to move to trash: {} is a mount point";
// The file system offers no move that never replaces what stands at the
// new name (RENAME_NOREPLACE), nor hard links to place a file without it.
inline constexpr std::string_view kNoSafeMove =
    "Failed to move to trash: the file system of {} cannot move an entry without the risk of replacing another";
inline constexpr std::string_view kTrashOwnFolders = "Refusing to delete the Trash's own folders and records: {}";
inline constexpr std::string_view kAlreadyInTrash = "{} is already in the Trash: restore it or delete it permanently";
inline constexpr std::string_view kProtectedFolder =
    "{} is inside a protected folder ({}). Remove the protection in Settings first.";
// The entry under the path changed between the check and the act, and the
// one found there could not be put back under the path (its name was taken
// again): where it is now.
inline constexpr std::string_view kChangedLeftAt =
    "Path changed while preparing deletion: the entry found under its name could not be put back and is now {}";
// A removal that failed and could not put the entry back under its name.
inline constexpr std::string_view kRemoveLeftAt = "Cannot remove {}: {}; it is now {}";
inline constexpr std::string_view kEmptyFailed = "Failed to empty the Recycle Bin (0x{:08X}).";
// Another restore, delete or emptying kept the trash's lock (lock_trash)
// past the wait; {} is the trash folder.
inline constexpr std::string_view kTrashBusy = "The Trash is busy: another operation is still working in {}";
// After the failure text of the emptying, how many items it removed, then
// one line for each item left in a Trash (at most kNotRemovedListed, then
// how many more).
inline constexpr std::string_view kRemovedCount = "Removed: {}";
inline constexpr std::string_view kNotRemoved = "Not removed: {}";
inline constexpr std::string_view kMoreNotRemoved = "and {} more";
inline constexpr std::size_t kNotRemovedListed = 10;
// The result codes the emptying reports: access denied, and any other failure.
inline constexpr unsigned kAccessDeniedCode = 0x80070005;
inline constexpr unsigned kFailureCode = 0x80004005;
// Refusals of the removal of a stray file of ours.
inline constexpr std::string_view kNotOwnFile = "not owned by the running user";
inline constexpr std::string_view kEntryChanged = "the entry changed while it was removed";

// ---- guards ------------------------------------------------------------------

// A protected folder of the settings: its identity (links followed) and the
// entry as stored.
struct ProtectedFolder {
  platform::FileIdentity id;
  std::string entry;
};

// What every act of a command is judged against: the settings' protected
// folders as stored, and, read the first time they are asked for (after
// the delete guard took its record of the entry, before anything opens the
// entry's folder), the identities of those that are folders now and the
// user's trashes. One command's, on its thread.
class Guards {
 public:
  explicit Guards(std::vector<std::string> protected_entries = {}) : entries_(std::move(protected_entries)) {}
  const std::vector<std::string>& protected_entries() const { return entries_; }
  const std::vector<ProtectedFolder>& protected_folders() const;
  const std::vector<platform::TrashPlace>& trashes() const;

 private:
  std::vector<std::string> entries_;
  mutable std::optional<std::vector<ProtectedFolder>> folders_;
  mutable std::optional<std::vector<platform::TrashPlace>> trashes_;
};

// The guards for the settings' `protected_entries` and the user's trashes.
Guards guards_of(const std::vector<std::string>& protected_entries);

// The refusal of `path` by the protected folders' text: `path`, as
// written and with the links on its way resolved, at or below one of
// `entries`, compared component by component without regard to letter
// case (kProtectedFolder), or none.
std::optional<std::string> protected_refusal(std::string_view path, const std::vector<std::string>& entries);

// The refusal (kTrashOwnFolders) of a path, as sent, that leads through a
// trash of `candidates` the user may not use (the trash, its files/ or
// info/ a link or a mount point, or not the user's own): such a trash is
// never acted on, not even by the path of one of its items.
std::optional<std::string> unusable_trash_refusal(std::string_view sent,
                                                  const std::vector<platform::TrashPlace>& candidates);

// True when the folder `folder` is, or holds at any depth, one of the
// trashes `places`: no delete or restore may remove it.
bool holds_a_trash(const platform::FileIdentity& folder, const std::vector<platform::TrashPlace>& places);

// kTrashBusy for the trash `place`.
std::string trash_busy_text(const platform::TrashPlace& place);

// ---- what the commands call ----------------------------------------------------

// The entry at `path`, exactly as sent, to the Trash of its volume; never
// deleted when the move cannot be made. With `listed`, only while it is
// still the file a listing saw (the change time moved by our own move of
// another name of the same file, `after` of that move, does not count).
// Refusals: the path-form, home and root texts (core/path_guard.h), the
// protected folder text, kTrashOwnFolders, kAlreadyInTrash for anything in
// a trash's files/, kTrashMoveMount, kPathChanged when the path leads to
// another entry than the one judged or another came under its name (put
// back; kChangedLeftAt when it could not be), kNoSafeMove, kVolumeFull,
// kTrashMoveFailedWhy. Nothing is left beside the entry: a trash folder
// made for a move that did not happen goes again.
// With `after`, the entry's stamp as the move left it.
std::expected<void, std::string> move_to_trash(std::string_view path, const Guards& guards,
                                               const std::optional<platform::FileStamp>& listed = std::nullopt,
                                               platform::FileStamp* after = nullptr);

// The refusal move_to_trash would give before anything moves, found
// without moving anything (the move judges again on what it holds).
std::expected<void, std::string> check_move_to_trash(std::string_view path, const Guards& guards);

// Removes the entry at `path` for good: a link as the link, a folder as a
// tree (one holding a mount point is refused before anything goes). An
// item of a trash's files/ goes with its record, under the trash's lock
// (kTrashBusy when another operation keeps it). Refusals as move_to_trash,
// and "Cannot remove {}: {} is a mount point", kNotFound, kCannotRemove,
// kRemoveLeftAt when what stays could not go back under its name.
std::expected<void, std::string> delete_permanently(std::string_view path, const Guards& guards);

// Empties files/ and info/ of every trash given, each while holding its lock
// (lock_trash) and journaled (a kill part way leaves the records of the
// items gone to the next start or listing); a record is removed only when
// its item is gone. A trash
// whose folders are links or not the user's own is left alone. All trashes
// are tried; a trash whose lock another operation kept gives kTrashBusy;
// else a failure, or anything left in a files/ folder, gives kEmptyFailed
// with 0x80070005 for EACCES/EPERM, else 0x80004005, followed by a
// kRemovedCount line and a kNotRemoved line for each item left, in byte
// order.
std::expected<void, std::string> empty_trashes(const std::vector<platform::TrashPlace>& places);

// Removes each record of `trash` (held under its lock) whose item is gone
// from its files/ and that no journal claims (a move under way, or one cut
// short, whose repair settles it), and the cached folder sizes. Gives the
// errno of the first failure, 0 for none.
int drop_orphan_records(const platform::OpenTrash& trash);

// ---- files a listing showed ----------------------------------------------------

// "device:inode:size:mtime:nanoseconds:ctime:nanoseconds": a listed file's
// stamp as the page is given it and sends it back. Text, so no number
// loses digits on its way through the page.
std::string stamp_text(const platform::FileStamp& stamp);
// The stamp a text of stamp_text stands for; none for any other text.
std::optional<platform::FileStamp> parse_stamp(std::string_view text);

// The stamp of the regular file at `path`, read on the entry reached once
// without following a link; none when it is gone or no regular file.
std::optional<platform::FileStamp> held_file_stamp(std::string_view path);

// Why a listed file was not moved: gone (nothing has its name any more),
// or changed (another file has its name, or it was written since).
enum class Left { none, gone, changed };

// The file at `path` to the Trash, only while it is still the file
// `listed`: Left::none once moved, else why it stays; a refusal of the
// guards (move_to_trash) as the error.
std::expected<Left, std::string> trash_listed(std::string_view path, const platform::FileStamp& listed,
                                              const Guards& guards);

// One group of copies of one content, as a search found them, and the
// copies to move to the Trash (indexes into `files`, each once, at least
// one copy left out).
struct Group {
  std::vector<std::string> files;
  std::vector<platform::FileStamp> stamps;  // one per file
  std::vector<std::uint32_t> move;
};

// Why a whole group stayed where it is.
enum class GroupLeft {
  none,
  kept,     // no copy left out of the move is still as searched (out of a Trash)
  changed,  // a copy to move is no longer as searched
  same,     // the only copies left out are copies to move (one file under two names)
};

struct GroupMoved {
  GroupLeft left = GroupLeft::none;
  std::vector<std::uint32_t> stale;  // the copies no longer as searched
  std::vector<std::uint32_t> moved;
  std::vector<std::pair<std::uint32_t, std::string>> failed;  // index, why
};

// The copies `move` of `group` to the Trash, only while a copy left out is
// still as searched, in no Trash and no other name of a copy to move, and
// every copy to move still as searched: the content outlives the move.
// Each copy moves through move_to_trash with its stamp; another name of a
// file moved already (a hard link) is checked against the file as that
// move left it. One group moves at a time for the user, across processes:
// "Another move of duplicates is still under way: try again once it has
// finished" when another keeps its turn for 10 s, "Cannot lock {}: {}"
// when the turn cannot be taken.
std::expected<GroupMoved, std::string> move_group(const Group& group, const Guards& guards);

// ---- the acts, for the restore and the repair ------------------------------------

// Why the held entry did not reach the Trash.
struct TrashMoveError {
  std::string detail;  // the failing call and the system's message
  // Another entry had taken the held entry's name: it was put back under
  // it, or, when it could not be, stays in the trash (with the record that
  // names where it was) as `left_at`.
  bool changed = false;
  std::string left_at;
  // The file system can neither move without replacing (no
  // RENAME_NOREPLACE) nor link: nothing was moved.
  bool no_safe_move = false;
  int error = 0;  // errno of the failing call, 0 where none says why
};

// Moves the held entry, relative to its held parent, into the trash of its
// volume, which is used only when its folders pass open_trash: the record
// is written first and claims the item's name (the journal names the
// record before it is written, so a process ended between the record and
// the move leaves no row that names nothing), then the entry is moved by
// move(), checked to be the entry held. Never deletes anything when the
// move cannot be made. The judging is the caller's (move_to_trash).
std::expected<void, TrashMoveError> move_held_to_trash(const platform::HeldEntry& entry);

// Holds the entry `name` of the open folder `dir` (its path `dir_path`).
std::expected<platform::HeldEntry, int> hold_at(const platform::OpenDir& dir, const std::string& dir_path,
                                                const std::string& name);

// Why a move of a held entry did not leave it at its new name.
struct MoveError {
  int error = 0;  // errno of the move; ESTALE: another entry had taken the held name
  int left = 0;   // with ESTALE: the errno that kept that entry at the new
                  // name; 0 when it is back under the held name (or was
                  // taken away from the new name by someone else)
};

// Moves the held entry to the free name `to` of `to_dir`, never replacing
// anything, then checks by identity what arrived there: what is not the
// entry held (another process gave the name another entry since it was
// held) goes back under its name, and the error is ESTALE. Where the file
// system has no RENAME_NOREPLACE, the entry is taken into a private folder
// of ours first and placed from there (platform::place_at). With
// `restoring` (a restore's steps, which must be able to bring back every
// item of the user's Trash), a file is placed there also where the volume
// has no links, over an empty file made for it. Error: errno (EEXIST when
// `to` is taken, EOPNOTSUPP when the file system can neither move nor link
// without replacing).
std::expected<void, MoveError> move(const platform::HeldEntry& entry, const platform::OpenDir& to_dir,
                                    const std::string& to, bool restoring = false);

// What an act on an entry known by a record (a journal) asks of the entry
// it holds before it acts.
using Judge = std::function<bool(const platform::FileStamp&)>;

// Holds the entry `from` of `from_dir`, judges it by `is_it` (ESTALE when
// it is not that entry, ENOENT when nothing has the name) and moves it as
// move() does. Error: errno.
std::expected<void, int> move_judged(const platform::OpenDir& from_dir, const std::string& from,
                                     const platform::OpenDir& to_dir, const std::string& to, const Judge& is_it,
                                     bool restoring = false);

// Moves `ours`, held under a name inside a private folder of ours (one
// nobody else writes, so what stands there is what was put there), to the
// free name `to` of `to_dir`, never replacing anything
// (platform::place_at). From then on the name is the folder's: whatever
// another process does there is its own doing, not taken back here.
// Error: errno (EEXIST when `to` is taken).
std::expected<void, int> place(const platform::HeldEntry& ours, const platform::OpenDir& to_dir, const std::string& to);

// Exchanges `ours`, held inside a private folder of ours as for place(),
// with the entry `b` of `b_dir` in one step (RENAME_EXCHANGE, neither name
// ever free); what came out of `b` is judged by the caller, by identity,
// where it now stands. ESTALE when `ours` did not leave its name (another
// hand exchanged it back). Error: errno.
std::expected<void, int> exchange(const platform::HeldEntry& ours, const platform::OpenDir& b_dir, const std::string& b);

// The record that goes with an entry removed from a trash's files/: the
// trash's info/ held open, and the record's name there.
struct RecordOf {
  const platform::OpenDir* folder = nullptr;
  std::string name;
};

// Removes the held entry: a real folder with everything in it, anything
// else as the single entry. The entry is first taken into a private folder
// of ours beside it (journaled before it is made, a short name that fits
// any file system) and checked there by identity: another entry found
// under the name is put back in view and the error is ESTALE. A folder is
// then emptied there through a descriptor checked to be the folder held,
// and the entry removed there; a link count of the held entry that did not
// drop (another entry went under the private name) gives ESTALE too, never
// success. An entry that cannot be removed entirely goes back in view
// under its name (else beside it: `left_at`). Entries that another process
// removes meanwhile are gone, as they were to be: only the entry's own
// disappearance gives ENOENT. With `record`, the record goes with the
// entry, journaled with it: a kill anywhere leaves neither a record
// without its item nor the item without its record. Where no private
// folder can be made (the volume has no block left: ENOSPC, EDQUOT) or
// used (the volume shows it as another's, or keeps us out of it), the
// entry is set aside instead under a fresh private name in its own folder
// (a rename there needs no new block), journaled before, and checked,
// emptied and removed there the same way: a full volume is freed as rm
// would free it.
std::expected<void, platform::RemoveError> remove(const platform::HeldEntry& entry,
                                                  const std::optional<RecordOf>& record = std::nullopt);

// Finishes or takes back every removal, move and emptying of a Trash whose
// journal no process holds any more (a removal is finished, a move that
// never happened taken back: its Trash record goes, the entry comes back
// from the private folder under its name; anything else found under a
// name of ours goes back in view; an emptying drops the records of the
// items that went), then drops the journal; one whose folder is away
// stays. A journal that names a record outside the user's own Trashes, or
// a private folder that is not the one its act made, is left with all it
// names, and logged.
// A restore's own folder is the Trash listing's to put right (engines/trash/restore.h).
void finish_interrupted_acts();

// ---- stray files of ours -------------------------------------------------------

// Removes the entry `name` of the held folder `dir` when it is a regular
// file owned by the running user, judged on the entry held and removed by
// remove() (something else swapped in meanwhile is put back). Gives true
// once removed, false when there is no such entry; else
// platform::kNotRegularFile, kNotOwnFile, kEntryChanged or os_error_text()
// of the failing call.
std::expected<bool, std::string> remove_own_file_at(const platform::OpenDir& dir, const std::string& name);

// Removes from the folder `folder` (a final link followed to reach it) each
// entry whose name `ours` accepts and that is, as held, a regular file owned
// by the running user, each as remove_own_file_at. Gives the names removed.
std::vector<std::string> remove_own_files(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view)>& ours);

// Removes `root`/`rel` (components separated by "/", no "." or "..", the
// folders on the way reached without following a link: ELOOP) by remove().
// Error: errno (ENOENT when missing).
std::expected<void, int> remove_below(const std::string& root, std::string_view rel);

}  // namespace entries
