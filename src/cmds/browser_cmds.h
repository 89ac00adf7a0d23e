// The browser data cleaner: list_browser_data and clean_browser run on the
// blocking pool; get_browser_icon answers on the calling thread (a cache hit
// is one small file read).
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

void list_browser_data(const cmds::CommandContext& ctx, ipc::Call call);
void clean_browser(const cmds::CommandContext& ctx, ipc::Call call);
void get_browser_icon(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
