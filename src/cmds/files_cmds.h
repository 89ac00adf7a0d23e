// File-operation commands: opening paths and addresses in the desktop,
// type icons and image previews, folder statistics, the Downloads clean-up
// list and the storage commands that only another platform has.
//
// open_explorer, open_properties and open_url wait on the desktop (a D-Bus
// call of up to 5 s), so their work runs on the blocking pool; the icon,
// preview, picker and schedule commands run on the first thread.
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

// Opening (first thread, the desktop calls on the pool).
void open_explorer(const cmds::CommandContext& ctx, ipc::Call call);
void open_properties(const cmds::CommandContext& ctx, ipc::Call call);
void open_terminal(const cmds::CommandContext& ctx, ipc::Call call);
void open_url(const cmds::CommandContext& ctx, ipc::Call call);
void pick_directory(const cmds::CommandContext& ctx, ipc::Call call);

// Icons and previews (first thread).
void get_icon(const cmds::CommandContext& ctx, ipc::Call call);
void get_file_preview(const cmds::CommandContext& ctx, ipc::Call call);

// Asynchronous: "Stats failed: {}", "Cleanup scan failed: {}".
void get_dir_stats(const cmds::CommandContext& ctx, ipc::Call call);
void list_downloads_candidates(const cmds::CommandContext& ctx, ipc::Call call);

// Moving a listed file to the Trash only while it is still the file listed
// (asynchronous, "Failed to move to trash" for a job that throws).
// Arguments: "path", and "stamp" as the listing gave it (a row of
// list_downloads_candidates, or of get_file_stamps). Data {"moved": true,
// "skipped": null}, or {"moved": false, "skipped": "gone"} when nothing has
// the name any more, "changed" when another file has it or the file was
// written since; failures: "Invalid file stamp", the texts of delete_path.
void trash_listed_file(const cmds::CommandContext& ctx, ipc::Call call);
// The files at "paths" as they are now, for a list the page makes itself
// (asynchronous, "Reading files failed: {}"): data, one per path, in order:
// {"mtime", "size", "stamp"} of a regular file reached without following a
// link, else null.
void get_file_stamps(const cmds::CommandContext& ctx, ipc::Call call);

// Snapshot and purgeable-space commands: fixed failures here; the schedule
// is kept in the settings under "apfs_schedule".
void run_apfs_cleanup(const cmds::CommandContext& ctx, ipc::Call call);
void list_apfs_volumes(const cmds::CommandContext& ctx, ipc::Call call);
void delete_local_snapshot(const cmds::CommandContext& ctx, ipc::Call call);
void get_apfs_schedule(const cmds::CommandContext& ctx, ipc::Call call);
void set_apfs_schedule(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
