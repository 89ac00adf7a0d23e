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

#include "engines/trash/trash_item.h"
#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

// A row of the Trash listing as the page receives it: {"deleted_at",
// "is_dir", "name", "original_path", "path", "size"}.
nlohmann::json trash_item_json(const trash::TrashItem& item);

void delete_path(const cmds::CommandContext& ctx, ipc::Call call);
void delete_permanent(const cmds::CommandContext& ctx, ipc::Call call);
void list_trash(const cmds::CommandContext& ctx, ipc::Call call);
void restore_trash(const cmds::CommandContext& ctx, ipc::Call call);
void empty_trash(const cmds::CommandContext& ctx, ipc::Call call);
void get_trash_path(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
