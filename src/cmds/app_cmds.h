// The application's own commands: settings, native-menu language, tray,
// start with the system, program information and exit. All run on the first
// thread but load_settings, save_settings and get_tray_enabled, which read
// and write the settings file on the pool in the order they came. Seven of
// them answer a bare value instead of the envelope.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>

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

// Merges `value` into the settings file on the pool, in the order the calls
// came (the turn is taken on the calling thread), and answers the envelope:
// success, or "Failed to save settings". Every command that saves goes here.
void answer_settings_write(const cmds::CommandContext& ctx, ipc::Call call, nlohmann::json value);

// Reads the settings file on the pool once every save asked before it has
// ended, and lets `answer` answer the call from the value read (the
// reading rule's value, never a failure). `failure` is the command's error
// text, with "{}" for the reason, should the answer itself fail.
inline constexpr std::string_view kLoadSettingsFailed = "Failed to load settings: {}";
void answer_settings_read(const cmds::CommandContext& ctx, ipc::Call call,
                          std::function<void(ipc::Call&, const nlohmann::json&)> answer,
                          std::string_view failure = kLoadSettingsFailed);

// The language part of a tag: before the first "-", lower-cased ("de-DE" -> "de").
std::string language_part(std::string_view tag);

// The system's preferred interface language, "en-US" when it names none.
std::string system_locale();

}  // namespace cmds
