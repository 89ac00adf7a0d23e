// The installed-application commands. Asynchronous (one blocking-pool job
// each): list_installed_apps ("Failed to list apps: {}"), uninstall_app
// ("Uninstall failed: {}"), check_app_updates ("Update check failed: {}"),
// run_app_update ("Update failed: {}"). Synchronous, in the router:
// is_sandboxed, restart_as_admin, check_admin_needed, get_app_icon.
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

void list_installed_apps(const cmds::CommandContext& ctx, ipc::Call call);
void uninstall_app(const cmds::CommandContext& ctx, ipc::Call call);
void check_app_updates(const cmds::CommandContext& ctx, ipc::Call call);
void run_app_update(const cmds::CommandContext& ctx, ipc::Call call);
void is_sandboxed(const cmds::CommandContext& ctx, ipc::Call call);
void restart_as_admin(const cmds::CommandContext& ctx, ipc::Call call);
void check_admin_needed(const cmds::CommandContext& ctx, ipc::Call call);
void get_app_icon(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
