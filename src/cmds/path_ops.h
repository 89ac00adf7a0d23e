// File-operation commands. First thread.
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

// The user's home folder as text; "No home directory" when it cannot be resolved.
void get_home_dir(const cmds::CommandContext& ctx, ipc::Call call);

// The desktop's download folder as text (HOME/Downloads when none is set);
// "No home directory" when there is no home to find it in, and the
// no-Downloads-folder text when the desktop's setting names the home folder
// or the root.
void get_downloads_dir(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
