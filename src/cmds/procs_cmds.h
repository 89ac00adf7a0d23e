// The process and memory commands. list_processes and kill_process run as
// one blocking-pool job each, so the window never waits for their pause or
// for a process to end; the other three answer in the router at once.
//   kill_process errors: "Cannot terminate Vantorel itself", "The process no
//   longer exists", "This is a system process and cannot be terminated",
//   "The process could not be terminated (insufficient permissions?)".
//   get_process_memory error: "Cannot read process memory".
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

void list_processes(const cmds::CommandContext& ctx, ipc::Call call);
void kill_process(const cmds::CommandContext& ctx, ipc::Call call);
void get_memory_info(const cmds::CommandContext& ctx, ipc::Call call);
void optimize_memory(const cmds::CommandContext& ctx, ipc::Call call);
void get_process_memory(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
