#include "cmds/app_cmds.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "core/app_info.h"
#include "engines/acts/entries.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "platform/autostart.h"
#include "platform/env.h"
#include "sessions/app_state.h"
#include "sessions/settings_store.h"
#include "core/text.h"

namespace cmds {

using ipc::Call;
using ipc::CommandReply;
using nlohmann::json;

std::string language_part(std::string_view tag) {
  return text::ascii_lower(tag.substr(0, tag.find('-')));
}

std::string system_locale() { return platform::preferred_ui_language().value_or("en-US"); }

void answer_settings_read(const CommandContext& ctx, Call call, std::function<void(Call&, const json&)> answer) {
  auto pending = std::make_shared<Call>(std::move(call));
  ctx.state->settings.read_async([pending, answer = std::move(answer)](std::shared_ptr<const json> value, bool) {
    answer(*pending, *value);
  });
}

void run_async_with_settings(const CommandContext& ctx, Call call, std::string failure_format, SettingsJob job,
                             std::function<void(Call&, const std::string&)> on_failure, ipc::Lane lane) {
  auto pending = std::make_shared<Call>(std::move(call));
  ctx.state->settings.read_async([state = ctx.state, pool = ctx.pool, pending, failure = std::move(failure_format),
                                  job = std::move(job), on_failure = std::move(on_failure),
                                  lane](std::shared_ptr<const json> saved, bool known) {
    ipc::run_async(*pool, std::move(*pending), failure, [state, saved = std::move(saved), known, job](Call& c) {
      if (known) return job(c, saved);
      // The file exists and did not read (half written by another program,
      // or broken by hand): neither {} nor what was read of it before may
      // judge. Wait for the whole file, a bounded time, on the pool.
      auto settled = state->settings.known_value(std::chrono::steady_clock::now() + settings::kKnownWait);
      if (!settled) return respond_reply(c, CommandReply::fail(settled.error()));
      job(c, *settled);
    }, on_failure, lane);
  });
}

void load_settings(const CommandContext& ctx, Call call) {
  answer_settings_read(ctx, std::move(call),
                       [](Call& c, const json& value) { respond_reply(c, CommandReply::ok(value)); });
}

// The session takes the save into its value at once, so every command after
// this one sees it; the call is answered by the session's writer once the
// file has it (or the write failed), never on a pool thread that waits for
// the lock another process may hold.
void answer_settings_write(const CommandContext& ctx, Call call, json value, const json& bases, bool replace_unreadable) {
  auto pending = std::make_shared<Call>(std::move(call));
  auto asked = ctx.state->settings.save(value, [pending](const sessions::SettingsSession::Written& written) {
    respond_reply(*pending, written ? CommandReply::ok() : CommandReply::fail(written.error()));
  }, bases, replace_unreadable);
  if (!asked) respond_reply(*pending, CommandReply::fail(asked.error()));
}

void save_settings(const CommandContext& ctx, Call call) {
  auto value = ipc::read_arg_json_with_names(call, "settings");
  if (!value) return call.reject(value.error());
  // The values the page changed to make its list members (favourites, the
  // scan history) and its objects of records (the scan snapshots): each such
  // member is merged into the file's value of the moment, so entries another
  // process added meanwhile stay.
  json bases;
  if (call.args().is_object() && call.args().contains(kSaveBasesArg)) {
    auto given = ipc::read_arg_json_with_names(call, kSaveBasesArg);
    if (!given) return call.reject(given.error());
    bases = std::move(*given);
  }
  bool replace = false;
  if (call.args().is_object() && call.args().contains(kReplaceUnreadableArg)) {
    auto given = ipc::read_arg_bool(call, kReplaceUnreadableArg);
    if (!given) return call.reject(given.error());
    replace = *given;
  }
  answer_settings_write(ctx, std::move(call), std::move(*value), bases, replace);
}

json settings_status_json(const std::filesystem::path& file, const std::optional<std::string>& problem) {
  if (!problem) return json{{"problem", nullptr}};
  return json{{"problem", {{"file", file.string()}, {"reason", *problem}}}};
}

void get_settings_status(const CommandContext& ctx, Call call) {
  answer_settings_read(ctx, std::move(call), [state = ctx.state](Call& c, const json&) {
    respond_reply(c, CommandReply::ok(settings_status_json(state->settings.file(), state->settings.problem())));
  });
}

void set_locale(const CommandContext& ctx, Call call) {
  auto locale = ipc::read_arg_string(call, "locale");
  if (!locale) return call.reject(locale.error());
  auto strings = ipc::read_arg_string_map(call, "strings");
  if (!strings) return call.reject(strings.error());
  auto raw = ipc::read_arg_string(call, "raw");
  if (!raw) return call.reject(raw.error());

  // "auto" on a page that fell back to English while the system speaks
  // another language: keep the menus in the system's language.
  const std::string choice = text::ascii_lower(text::trim_unicode_ws(*raw));
  std::string system_language = language_part(platform::preferred_ui_language().value_or("en"));
  if (choice == "auto" && language_part(*locale) == "en" && system_language != "en") return respond_plain(call, nullptr);

  ctx.host->set_menu_texts(std::move(*strings));
  respond_plain(call, nullptr);
}

// From the session's value, as load_settings: what the page saved last,
// answered at once. Still the bare value.
void get_tray_enabled(const CommandContext& ctx, Call call) {
  answer_settings_read(ctx, std::move(call),
                       [](Call& c, const json& value) { respond_plain(c, !settings::tray_disabled(value)); });
}

void set_tray_enabled(const CommandContext& ctx, Call call) {
  auto enabled = ipc::read_arg_bool(call, "enabled");
  if (!enabled) return call.reject(enabled.error());
  auto done = ctx.host->set_tray_visible(*enabled);
  if (!done) return call.reject(done.error());
  respond_plain(call, nullptr);
}

void get_autostart(const CommandContext&, Call call) { respond_plain(call, platform::autostart_enabled().value_or(false)); }

// Writing or removing the entry touches the user's folders, which another
// program may hold: on the pool, never on the window's thread.
void set_autostart(const CommandContext& ctx, Call call) {
  auto enabled = ipc::read_arg_bool(call, "enabled");
  if (!enabled) return call.reject(enabled.error());
  ipc::run_async(*ctx.pool, std::move(call), std::string(kAutostartFailed), [on = *enabled](Call& c) {
    auto done = platform::set_autostart(on, entries::remove_own_file_at);
    if (!done) return c.reject(done.error());
    respond_plain(c, nullptr);
  });
}

namespace {
std::string data_dir_text() { return core::app_data_dir().string(); }
}  // namespace

void get_app_info(const CommandContext&, Call call) {
  respond_reply(call, CommandReply::ok(json{{"arch", platform::machine_arch()},
                                            {"data_dir", data_dir_text()},
                                            {"name", core::kProductName},
                                            {"os", platform::os_family()},
                                            {"version", core::kVersion}}));
}

void get_app_data_dir(const CommandContext&, Call call) {
  respond_reply(call, CommandReply::ok(json{{"path", data_dir_text()}}));
}

void get_app_version(const CommandContext&, Call call) {
  respond_reply(call, CommandReply::ok(json{{"name", core::kProductName}, {"version", core::kVersion}}));
}

void get_system_locale(const CommandContext&, Call call) { respond_plain(call, system_locale()); }

void exit_app(const CommandContext& ctx, Call call) {
  ctx.host->request_exit(0);
  respond_plain(call, nullptr);
}

}  // namespace cmds
