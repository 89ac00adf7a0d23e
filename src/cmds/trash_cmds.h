// Deleting and the Trash: the six commands. delete_path and get_trash_path
// run to completion on the first thread; the others answer from the
// blocking pool (ipc::run_async) with their failure prefix for a job that
// throws. Arguments: "path" (delete_path, delete_permanent), "trashPath",
// "originalPath" and "strategy" (restore_trash); the others take none.
#pragma once

#include "ipc/call.h"
#include "ipc/context.h"

namespace cmds {

void delete_path(const ipc::CommandContext& ctx, ipc::Call call);
void delete_permanent(const ipc::CommandContext& ctx, ipc::Call call);
void list_trash(const ipc::CommandContext& ctx, ipc::Call call);
void restore_trash(const ipc::CommandContext& ctx, ipc::Call call);
void empty_trash(const ipc::CommandContext& ctx, ipc::Call call);
void get_trash_path(const ipc::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
