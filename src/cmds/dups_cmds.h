// The duplicate finder's commands: start a search of a folder on its own
// thread "dup-scan", follow it, read its groups page by page, cancel it. All
// four are synchronous and share nothing with the search but the duplicate
// session (sessions/dup_session.h), which the page polls.
//
// Failure texts: "Duplicate scan already running", "Failed to start
// duplicate scan thread". move_dup_copies moves what a search found. Bad arguments are rejected with the router's
// argument error before any state changes.
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

void find_duplicates(const cmds::CommandContext& ctx, ipc::Call call);
void get_dup_stats(const cmds::CommandContext& ctx, ipc::Call call);
void get_dup_result(const cmds::CommandContext& ctx, ipc::Call call);
void cancel_dup_scan(const cmds::CommandContext& ctx, ipc::Call call);

// Moves the chosen copies of one group to the Trash, only while the group is
// still as the search found it. Arguments: "files" and "stamps" of the group
// exactly as get_dup_result gave them, "move" the indexes of the copies to
// move. First a copy left out of the move must still be the file the search
// hashed (identity, length, last write, last change), lie in no Trash and
// not be one of the copies to move (the same file under another name, or
// the same path sent twice); and every copy to move must be as searched. If
// not, nothing moves and "skipped" names why: "kept" (no copy that stays is
// as searched, out of the Trash), "same" (the copies that stay are copies
// to move) or "changed" (a copy to move is not as searched). Then each copy
// goes through the guards of delete_path, held and verified again by the
// mover. Data: {"failed": [{"error", "index"}], "moved": [indexes],
// "skipped": null or the reason, "stale": [indexes of the copies no longer
// as searched]}. Failures: "Invalid duplicate group", "A group keeps at
// least one copy". Asynchronous (blocking pool, slow lane): one group moves
// at a time for the user, across processes, from its checks to its last
// copy; "Another move of duplicates is still under way: try again once it
// has finished" when another holds that turn for 10 s; "Failed to move
// duplicates: {}" when the job fails.
void move_dup_copies(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
