// The application's own commands: settings, native-menu language, tray,
// start with the system, program information and exit. All run on the first
// thread; the settings are read from the settings session at once, a save is
// answered by the session's writer once written, and set_autostart writes
// on the pool. Seven of them answer a bare value instead of the envelope.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/blocking_pool.h"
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
// Whether the settings file can be read as settings: {"problem": null}, or
// {"problem": {"file", "reason"}} while it exists and cannot (the window
// shows it until it reads again). Read off the caller's thread.
void get_settings_status(const cmds::CommandContext& ctx, ipc::Call call);

// Saves `value` through the settings session (every later command sees it
// at once) and answers the envelope once it is written: success, or "Failed
// to save settings". `bases`: the values list and object members were made
// from (sessions::SettingsSession::save). Every command that saves goes here.
void answer_settings_write(const cmds::CommandContext& ctx, ipc::Call call, nlohmann::json value,
                           const nlohmann::json& bases = nlohmann::json(), bool replace_unreadable = false);

// save_settings' optional argument: an object giving, for members of
// "settings" that are lists or objects of records, the value the page read
// and changed to make each.
inline constexpr std::string_view kSaveBasesArg = "base";
// save_settings' optional boolean argument: the user's word (Preferences'
// Save) that a settings file which cannot be read may be set aside and
// replaced (settings::Save::replace_unreadable).
inline constexpr std::string_view kReplaceUnreadableArg = "replace_unreadable";

// The payload of the event that tells whether the settings file can be read
// (and get_settings_status' data): {"problem": null} or {"problem": {"file":
// path, "reason": why}}.
inline constexpr std::string_view kSettingsStatusEvent = "settings-status";
nlohmann::json settings_status_json(const std::filesystem::path& file, const std::optional<std::string>& problem);

// Lets `answer` answer the call from the settings session's value (the
// reading rule's value, with every save asked before this call), read off
// the caller's thread (sessions::SettingsSession::read_async): the window
// never waits for the settings' volume.
void answer_settings_read(const cmds::CommandContext& ctx, ipc::Call call,
                          std::function<void(ipc::Call&, const nlohmann::json&)> answer);

// ipc::run_async for a command that judges by the settings (protected
// folders, the terminal): `job` runs on the pool with the session's value
// as read after the call was dispatched, off the caller's thread, so it
// holds every save asked before the call. While that read did not find the
// file whole (it exists and does not parse, or another program is writing
// it) the job waits, on the pool, until the file reads
// (SettingsSession::known_value); a file that stays as it is is refused at
// once with the file's name and why it cannot be read, and once
// settings::kKnownWait has passed the call fails with that text (or
// settings::kSettingsUnknown) instead.
using SettingsJob = std::function<void(ipc::Call&, const std::shared_ptr<const nlohmann::json>& saved)>;
void run_async_with_settings(const cmds::CommandContext& ctx, ipc::Call call, std::string failure_format,
                             SettingsJob job, std::function<void(ipc::Call&, const std::string&)> on_failure = {},
                             ipc::Lane lane = ipc::Lane::quick);

// The failure text of set_autostart should its job itself fail.
inline constexpr std::string_view kAutostartFailed = "Autostart failed: {}";

// The language part of a tag: before the first "-", lower-cased ("de-DE" -> "de").
std::string language_part(std::string_view tag);

// The system's preferred interface language, "en-US" when it names none.
std::string system_locale();

}  // namespace cmds
