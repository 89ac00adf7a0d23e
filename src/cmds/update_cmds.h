// The update commands. check_for_updates runs as one blocking-pool job and
// always answers success ({"latest", "update_available", "version"}; a failed
// job counts as no release found). install_update checks the address in the
// router's call and hands the download to a thread of its own:
//   errors "Refusing unknown update URL", "Refusing non-installer update file".
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

void check_for_updates(const cmds::CommandContext& ctx, ipc::Call call);
void install_update(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
