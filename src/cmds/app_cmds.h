// The application's own commands: settings, native-menu language, tray,
// start with the system, program information and exit. All run on the first
// thread. Seven of them answer a bare value instead of the envelope.
#pragma once

#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

void load_settings(const cmds::CommandContext& ctx, ipc::Call call);
void save_settings(const cmds::CommandContext& ctx, ipc::Call call);
void set_locale(const cmds::CommandContext& ctx, ipc::Call call);
void get_tray_enabled(const cmds::CommandContext& ctx, ipc::Call call);
void set_tray_enabled(const cmds::CommandContext& ctx, ipc::Call call);
void get_autostart(const cmds::CommandContext& ctx, ipc::Call call);
void set_autostart(const cmds::CommandContext& ctx, ipc::Call call);
void get_app_info(const cmds::CommandContext& ctx, ipc::Call call);
void get_app_data_dir(const cmds::CommandContext& ctx, ipc::Call call);
void get_app_version(const cmds::CommandContext& ctx, ipc::Call call);
void get_system_locale(const cmds::CommandContext& ctx, ipc::Call call);
void exit_app(const cmds::CommandContext& ctx, ipc::Call call);

// The language part of a tag: before the first "-", lower-cased ("de-DE" -> "de").
std::string language_part(std::string_view tag);

// The system's preferred interface language, "en-US" when it names none.
std::string system_locale();

}  // namespace cmds
