// The application's own commands: settings, native-menu language, tray,
// start with the system, program information and exit. All run on the first
// thread; the settings are read from the settings session at once, a save is
// answered by the session's writer once written, and set_autostart writes
// on the pool. Seven of them answer a bare value instead of the envelope.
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

// Saves `value` through the settings session (every later command sees it
// at once) and answers the envelope once it is written: success, or "Failed
// to save settings". `bases`: the lists list members were made from
// (sessions::SettingsSession::save). Every command that saves goes here.
void answer_settings_write(const cmds::CommandContext& ctx, ipc::Call call, nlohmann::json value,
                           const nlohmann::json& bases = nlohmann::json());

// save_settings' optional argument: an object giving, for members of
// "settings" that are lists, the list the page read and changed to make each.
inline constexpr std::string_view kSaveBasesArg = "base";

// Lets `answer` answer the call at once from the settings session's value
// (the reading rule's value, with every save asked before this call).
void answer_settings_read(const cmds::CommandContext& ctx, ipc::Call call,
                          const std::function<void(ipc::Call&, const nlohmann::json&)>& answer);

// The failure text of set_autostart should its job itself fail.
inline constexpr std::string_view kAutostartFailed = "Autostart failed: {}";

// The language part of a tag: before the first "-", lower-cased ("de-DE" -> "de").
std::string language_part(std::string_view tag);

// The system's preferred interface language, "en-US" when it names none.
std::string system_locale();

}  // namespace cmds
