// Putting an item of the Trash back where it came from, and the check of
// what may never be a restore destination. Blocking-pool thread.
//
// Paths of a form no act takes (guard::path_form_refusal) are refused
// before any system call, with its texts. The item must be a direct entry
// of one of the user's trashes' files/
// folders. Its destination comes from its own record: a page-given original
// path must equal it ("Restore location is not allowed: {}" otherwise); with
// no record, a blank record or a blank original path the item goes to the
// home folder under its own name. A protected record path sends it home too.
// An item of a volume's trash goes back onto that volume only: a record
// path off it (another user may write records where the volume's trash is
// open to others) is refused, probe included (kOffVolume), judged on the
// text and again on the destination's folder as held, before anything is
// made there.
// The item is held in its files/ folder. The destination's existing folders
// have their links resolved once; that folder is then reached without
// following any link, the missing ones below it made the same way, and each
// is checked by identity against the protected roots and the settings'
// protected folders; every act after that is relative to those two folders.
// Moves never replace anything (RENAME_NOREPLACE) but the old entry of
// "overwrite", which trades places with the item in one step
// (RENAME_EXCHANGE) and is removed only after; it is judged on what it
// holds there (never a folder holding a trash in use) and must be
// removable entirely, attributes included, before anything is done. The
// item goes through a folder of the restore's own beside the destination;
// across volumes it is copied there from what is held and checked; a mount
// inside the item is refused before any copy. The moves are steps
// (restore_steps.h), each written in a journal in the trash's info/ before
// it runs: a step that fails takes the earlier ones back, and the next
// listing takes back, or finishes, a restore the program did not live to
// end. Once the item is in place the restore has happened: what stood
// there and cannot be removed is kept beside it under a visible name,
// made sure of before anything moves (an "overwrite" with no such name is
// refused: "Cannot replace {}: " + kNoKeptName); never a success with
// anything of the restore's left hidden. A
// restore holds its trash's lock (lock_trash) throughout, and removes the
// item's record; a trash whose lock another operation keeps past the wait
// answers entries::trash_busy_text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/acts/entries.h"
#include "engines/trash/restore_steps.h"
#include "platform/trash_places.h"

namespace trash {

inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kNotAllowed = "Restore location is not allowed: {}";
inline constexpr std::string_view kOverwriteSelf = "Refusing to overwrite the item being restored";
inline constexpr std::string_view kCannotReplace = "Cannot replace {}: {}";
inline constexpr std::string_view kCannotCreate = "Cannot create {}: {}";
inline constexpr std::string_view kDestExists = "Destination unexpectedly exists: {}";
inline constexpr std::string_view kRestoreFailed = "Failed to restore: {}";
inline constexpr std::string_view kBothFailed = "rename ({}) and copy ({}) both failed";
// A record of a volume's trash whose path leads off that volume (by its
// text, or by a link on the way): {} is the path.
inline constexpr std::string_view kOffVolume =
    "Restore location is not on the volume of its Trash: {}";

struct RestoreRequest {
  std::string trash_path;
  std::optional<std::string> original_path;
  std::optional<std::string> strategy;  // "probe", "overwrite", else a new name beside a taken destination
};

// What the restore sees of the world; the command fills it from the system.
struct RestoreContext {
  std::vector<platform::TrashPlace> trashes;
  std::optional<std::string> home;          // the user's home folder
  std::uint64_t now_seconds = 0;            // for the new name of a taken destination
  // The protected folders of the settings: no restore writes into one or
  // replaces one, judged on the folders it holds.
  std::vector<entries::ProtectedFolder> protected_folders;
  StepHook step_hook;  // none but in tests
};

struct RestoreOutcome {
  bool probed = false;
  bool conflict = false;  // probe only: the destination exists
  std::string dest;       // the destination (after a move: where the item is now)
  std::string kept;       // "overwrite": where what stood at the destination and could not be removed is now
};

std::expected<RestoreOutcome, std::string> restore_item(const RestoreRequest& request, const RestoreContext& ctx);

// Puts right what restores in `place` left when they were interrupted (the
// program ended mid-way), as each one's journal says: taken back when the
// item was not placed, finished when it was (restore_steps.h). Only
// leftovers a journal names and whose identity it recorded are touched,
// and a journal's own leftover (written but not yet renamed into place). A
// journal whose destination's folder is away (its volume not mounted, or
// another file system mounted in its place) stays until the folder is
// back. A journal that cannot be read is kept aside, no longer replayed,
// and its restore put right from the journal of the restore's own folder
// (taken back, or finished, judged by identity), or, for a restore of an
// earlier version, what can be read of it taken back. The restore's own
// folder is found through its own journal also when the restore's journal
// never named it or is gone. Nothing is done while another operation holds
// the trash's lock.
void repair_interrupted_restores(const platform::TrashPlace& place);

// True when `path` may not be a restore destination: a NUL byte, a relative
// path, a root or a path ending in "..", the home folder itself, or a path
// at or below a protected root (/bin /boot /dev /etc /lib* /opt /proc /run
// /sbin /srv /sys /usr /var, and every trash), compared
// byte for byte, as written and with the deepest existing folder on the way
// resolved.
bool is_protected_location(std::string_view path, const RestoreContext& ctx);

// The destination with its last component renamed to stem + "_" + seconds
// (+ "." + extension): "notes.txt" -> "notes_1700000000.txt", ".profile" ->
// ".profile_1700000000"; with n > 0, "notes_1700000000-n.txt". A name
// longer than `name_max` bytes is made to fit by shortening the stem (never
// inside a UTF-8 sequence), keeping "_" + seconds and the extension; an
// extension that leaves no room for a stem is dropped.
std::string renamed_destination(std::string_view dest, std::uint64_t seconds, int n = 0, std::size_t name_max = 255);

// The same for a bare name.
std::string renamed_leaf(std::string_view leaf, std::uint64_t seconds, int n = 0, std::size_t name_max = 255);

// The text of a refused "overwrite" whose old entry, should part of it not
// be removable, could be kept under no visible name beside it.
inline constexpr std::string_view kNoKeptName = "no name is free beside it to keep what cannot be removed";

}  // namespace trash
