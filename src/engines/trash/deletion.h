// Deleting behind the delete guard (to the Trash or for good) and emptying
// every Trash. The guard's record is made by the caller (check_delete_allowed);
// each operation then reaches the entry once (guard::hold_target), makes its
// checks on what it holds and acts relative to the held parent folder, so a
// folder on the way swapped for a link can never redirect it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_guard.h"
#include "platform/held_path.h"
#include "platform/trash_places.h"

namespace trash {

inline constexpr std::string_view kTrashMoveFailed = "Failed to move to trash";
inline constexpr std::string_view kNotFound = "Not found: {}";
inline constexpr std::string_view kCannotInspect = "Cannot inspect {}: {}";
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

// A protected folder of the settings: its identity (links followed) and the entry as stored.
struct ProtectedFolder {
  platform::FolderId id;
  std::string entry;
};

// What a deletion is checked against on the held entry, besides its record.
struct DeleteChecks {
  std::vector<ProtectedFolder> protected_folders;
  std::vector<platform::TrashPlace> trashes;
};

// The refusal for a path, as sent, that leads through a trash the user may
// not use (the trash, its files/ or info/ a link or a mount point, or not the
// user's own): such a trash
// is never acted on, not even by the path of one of its items.
std::optional<std::string> unusable_trash_refusal(std::string_view sent, const std::vector<platform::TrashPlace>& candidates);

// Moves the entry to the Trash of its volume; never deletes it when the move
// cannot be made. With `listed`, only while the entry is still the file as
// listed (listed_file.h), checked on what is held. What arrives in the Trash
// is checked to be the entry held; another entry that took the name
// meanwhile is put back and the answer is "Path changed while preparing
// deletion" (kChangedLeftAt when it could not be put back).
// Further: the protected folder text, "Refusing to delete the Trash's own
// folders and records: {}", "{} is already in the Trash: ..." for anything
// inside a trash's files/, "Failed to move to trash: {} is a mount point",
// "Failed to move to trash".
// With `after`, the entry's stamp as the move left it: what another listed
// name of the same file (a hard link) is to be checked against next, as
// moving this name changed its change time and nothing else.
std::expected<void, std::string> move_to_trash(const guard::DeleteTarget& target, const DeleteChecks& checks,
                                               const std::optional<platform::ListedStamp>& listed = std::nullopt,
                                               platform::ListedStamp* after = nullptr);

// The refusal move_to_trash would give, found without moving anything: so
// the page can say why before it asks the user about a move that cannot be
// made (an item already in the Trash above all). The move checks again on
// what it holds then.
std::expected<void, std::string> check_move_to_trash(const guard::DeleteTarget& target, const DeleteChecks& checks);

// Removes the entry for good: a link as the link, a folder as a tree (a
// tree holding a mount point is refused before anything is removed). An item
// of a trash's files/ folder loses its record too, and goes only under its
// trash's lock (kTrashBusy when another operation keeps it). What is removed
// is checked to be the entry held (platform::remove_entry): another entry
// found under the name is put back and the answer is "Path changed while
// preparing deletion" (kChangedLeftAt when it could not be). Further: the
// protected folder and Trash texts, "Cannot remove {}: {} is a mount point",
// "Cannot remove {}: {}" (kRemoveLeftAt when it could not go back under its
// name).
std::expected<void, std::string> delete_permanently(const guard::DeleteTarget& target, const DeleteChecks& checks);

// True when the folder `folder` is, or holds at any depth, one of the
// trashes `places`: no delete or restore may remove it.
bool holds_a_trash(const platform::FolderId& folder, const std::vector<platform::TrashPlace>& places);

// kTrashBusy for the trash `place`.
std::string trash_busy_text(const platform::TrashPlace& place);

// Empties files/ and info/ of every trash given, each while holding its lock
// (lock_trash); a record is removed only when its item is gone. A trash
// whose folders are links or not the user's own is left alone. All trashes
// are tried; a trash whose lock another operation kept gives kTrashBusy;
// else a failure, or anything left in a files/ folder, gives "Failed
// to empty the Recycle Bin (0x80070005)." for EACCES/EPERM, else with
// 0x80004005, followed by a "Removed: {}" line with the number of items
// that went and a "Not removed: {}" line for each item left, in byte order.
std::expected<void, std::string> empty_trashes(const std::vector<platform::TrashPlace>& places);

}  // namespace trash
