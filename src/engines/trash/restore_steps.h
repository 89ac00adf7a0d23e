// The steps of a restore, each written in the journal (restore_journal.h)
// before it runs, and what takes each back. Blocking-pool thread.
//
// The item is N in the trash's files/ folder F, the destination L in the
// folder D; the restore's own folder T is a new folder beside L.
//
//   set_aside    F/N -> F/A (a free name), checked to be the item held,
//                and its record info/N.trashinfo -> info/A.trashinfo, so
//                the item keeps its name and original path in the listing
//                whatever becomes of the journal; back: both renamed back,
//                the item only when it is what stands at F/A.
//   make_own     T made in D: a private folder of ours, named in a journal
//                of its own before it is made (entries::OwnFolder, with
//                the item's identity, and the copy's once made), so that T
//                and what is in it are found for ours whatever becomes of
//                this journal; back: T emptied of what is ours and removed.
//   move_in      F/A -> T/item on one volume, checked; back: T/item -> F/A.
//   copy_in      across volumes, the item copied from what is held to
//                T/item and checked; back: the copy removed with T.
//   place        T/item -> L, or exchanged with the old entry of
//                "overwrite" in one step, so L is never free. This step
//                decides: before it the restore is taken back, after it
//                finished; a journal that names it is judged by identity
//                (the item or its copy still in T: not placed).
//   clear_old    T emptied: the old entry that was judged is removed; what
//                of it cannot be, and anything else found in T, is moved
//                beside L under a visible name (never removed, never left
//                hidden): for the old entry the name reserved before
//                anything moved, else another made to fit; T removed.
//                Should the old entry find no name after all, it and the
//                item trade places back and the restore is taken back.
//   leave_trash  across volumes the copy is flushed to its disk and the
//                item in F/A removed (if that fails it gets its name back
//                and keeps its record); the record goes once F/A is free.
//
// Every act is the one module's (entries.h): relative to the held
// folders, on an entry held and judged by identity first; what is not the
// restore's own is never removed and never put into the Trash. Repair (restore.h) replays the same backs, or
// finishes, from the journal alone, and acts only on what it finds to be
// what the journal recorded (inode on the folder's volume, and a file's
// size and birth time where recorded); anything else at the restore's
// names is left alone and logged. The journal is flushed to the disk with
// its folder before each step. A journal that cannot be read (damaged) is
// replaced by T's own journal, which tells the same by identity.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "engines/trash/restore_journal.h"
#include "platform/held_path.h"
#include "platform/remover.h"

namespace trash {

// Called with each step before it runs (ended false, its journal written)
// and after it (ended true); true ends the restore there as the end of the
// process would: nothing is taken back and the journal stays. For tests.
using StepHook = std::function<bool(RestoreStep step, bool ended)>;

// The reply of a restore ended by its step hook.
inline constexpr std::string_view kEndedByHook = "Ended by the step hook";

// What a restore acts on, all held before its first step.
struct RestorePlan {
  const platform::HeldEntry* item = nullptr;  // the item, in its files/ folder
  const platform::OpenDir* info = nullptr;    // the trash's info/
  const platform::OpenDir* dest = nullptr;    // the destination's folder
  std::string dest_path;                      // link-free
  std::string leaf;                           // the destination's name in it
  std::optional<platform::FileIdentity> old;  // "overwrite": the entry judged for replacing
  std::uint64_t seconds = 0;                  // for the names the restore gives
};

struct RestoreDone {
  bool left_trash = true;  // false: a rest of the item stays in the Trash with its record
  std::string kept;        // where what stood at the destination and was not removed now is, or ""
};

// Runs the steps in order. Errors: "File not found", "Failed to restore:
// {}", "Cannot replace {}: {}", "Destination unexpectedly exists: {}"
// (with `dest_text` filled in), or kEndedByHook.
std::expected<RestoreDone, std::string> run_restore(const RestorePlan& plan, const std::string& dest_text,
                                                    bool is_folder, const StepHook& hook);

// A removal's failure as replies give it: "{} is a mount point", or the
// system's text.
std::string removal_error_text(const platform::RemoveError& err);

// The folders repair acts in: the trash's, held, and the destination's
// folder when it is there and still the one the journal names (null when
// its volume is away).
struct RepairFolders {
  const platform::OpenDir* files = nullptr;
  const platform::OpenDir* info = nullptr;
  std::string files_path;
  const platform::OpenDir* dest = nullptr;
};

// Puts right what one interrupted restore left, as its journal says: takes
// it back when the item was not placed, finishes it when it was. False when
// something could not be reached or done: the journal is then kept.
bool repair_restore(const RepairFolders& at, const RestoreJournal& journal);

// Empties the restore's own folder that `journal` names and removes it,
// once the restore has been taken back or finished: a copy of ours goes,
// anything else is moved beside the destination under a visible name.
// False as repair_restore.
bool clear_restore_folder(const RepairFolders& at, const RestoreJournal& journal);

// Takes back what of a restore its journal names and is found by identity,
// without judging whether it was placed: for what can still be read of a
// journal that is not whole. False as repair_restore.
bool take_back_restore(const RepairFolders& at, const RestoreJournal& journal);

}  // namespace trash
