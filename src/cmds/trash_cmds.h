// Deleting and the Trash: the six commands. get_trash_path runs to
// completion on the first thread; the others answer from the blocking pool
// (ipc::run_async) with their failure text for a job that throws ("Failed
// to move to trash" for delete_path). Arguments: "path" and "check"
// (delete_path), "path" (delete_permanent), "trashPath", "originalPath" and
// "strategy" (restore_trash); the others take none.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/path_guard.h"
#include "engines/trash/deletion.h"
#include "engines/trash/trash_item.h"
#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

// The guards a path from the page passes before it goes to the Trash or is
// removed: the protected folders, the delete guard and the trashes that may
// not be used. The record, or the refusal text. Also used by the commands
// that move copies of their own finding (move_dup_copies). `protected_entries`:
// the settings' protected folders (settings::protected_folders), taken once
// by the command for every path it guards and for its delete_checks.
std::expected<guard::DeleteTarget, std::string> guard_path(const std::string& path,
                                                           const std::vector<std::string>& protected_entries);

// A row of the Trash listing as the page receives it: {"deleted_at",
// "is_dir", "name", "original_path", "path", "size"}.
nlohmann::json trash_item_json(const trash::TrashItem& item);

// The identities the held entry is checked against just before the act:
// those of `protected_entries` (as for guard_path) and of the user's trashes.
trash::DeleteChecks delete_checks(const std::vector<std::string>& protected_entries);

void delete_path(const cmds::CommandContext& ctx, ipc::Call call);
void delete_permanent(const cmds::CommandContext& ctx, ipc::Call call);
void list_trash(const cmds::CommandContext& ctx, ipc::Call call);
void restore_trash(const cmds::CommandContext& ctx, ipc::Call call);
void empty_trash(const cmds::CommandContext& ctx, ipc::Call call);
void get_trash_path(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
