// Deleting behind the delete guard (to the Trash or for good) and emptying
// every Trash. The guard's record is made by the caller (check_delete_allowed);
// each operation proves with verify_path_identity, just before it acts, that
// the path still leads to the entry that was checked.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_guard.h"
#include "platform/trash_places.h"

namespace trash {

inline constexpr std::string_view kTrashMoveFailed = "Failed to move to trash";
inline constexpr std::string_view kNotFound = "Not found: {}";
inline constexpr std::string_view kCannotInspect = "Cannot inspect {}: {}";
inline constexpr std::string_view kCannotRemove = "Cannot remove {}: {}";
inline constexpr std::string_view kEmptyFailed = "Failed to empty the Recycle Bin (0x{:08X}).";
// The result codes the emptying reports: access denied, and any other failure.
inline constexpr unsigned kAccessDeniedCode = 0x80070005;
inline constexpr unsigned kFailureCode = 0x80004005;

// Moves the entry to the Trash of its volume; never deletes it when the move
// cannot be made. "Path changed while preparing deletion", "Failed to move to trash".
std::expected<void, std::string> move_to_trash(const guard::DeleteTarget& target);

// Removes the entry for good: a link as the link, a folder as a tree.
// "Path changed while preparing deletion", "Not found: {}",
// "Cannot inspect {}: {}", "Cannot remove {}: {}".
std::expected<void, std::string> delete_permanently(const guard::DeleteTarget& target);

// After an item of a trash's files/ folder is gone for good, its record in
// info/ goes too, so the listing shows no row for it.
void forget_record(const std::string& item_path, const std::vector<platform::TrashPlace>& places);

// Empties files/ and info/ of every trash given; a record is removed only
// when its item is gone. All trashes are tried; the first failure gives
// "Failed to empty the Recycle Bin (0x80070005)." for EACCES/EPERM, else
// with 0x80004005.
std::expected<void, std::string> empty_trashes(const std::vector<platform::TrashPlace>& places);

}  // namespace trash
