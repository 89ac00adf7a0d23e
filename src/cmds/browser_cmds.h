// The browser data cleaner: all three commands run on the blocking pool
// (get_browser_icon reads whatever file a desktop entry names).
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

void list_browser_data(const cmds::CommandContext& ctx, ipc::Call call);
void clean_browser(const cmds::CommandContext& ctx, ipc::Call call);
void get_browser_icon(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
