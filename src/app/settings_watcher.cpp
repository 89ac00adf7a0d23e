/*
 * Turns changes of the settings file into page events. The thread only waits and then asks the
 * session for its value; the session's callbacks do the sending, through the gate. The session
 * must outlive this object, which keeps a reference to it.
 */
#include "app/settings_watcher.h"

#include <spdlog/spdlog.h>

#include "cmds/app_cmds.h"
#include "platform/file_watch.h"
#include "platform/system_info.h"

namespace app {

namespace {

constexpr const char* kSettingsWatcherThread = "vt-settings";

}  // namespace

SettingsWatcher::SettingsWatcher(sessions::SettingsSession& session, std::shared_ptr<EventGate> gate)
    : session_(session) {
  // Set before the watch is opened, so when watching fails, a command's read can still report a
  // change.
  session_.on_change([gate](std::uint64_t changes) {
    gate->emit(kSettingsChangedEvent, nlohmann::json{{std::string(kSettingsStampKey), changes}});
  });
  session_.on_status([gate, file = session_.file()](const std::optional<std::string>& problem) {
    gate->emit(cmds::kSettingsStatusEvent, cmds::settings_status_json(file, problem));
  });
  auto watch = platform::FileWatch::open(session_.file());
  if (!watch) {
    spdlog::warn("settings: {} is not watched ({}); changes are seen when a command reads it", session_.file().string(),
                 watch.error());
    return;
  }
  try {
    thread_ = std::jthread([this, watch = std::move(*watch)](std::stop_token stop) mutable {
      platform::set_current_thread_name(kSettingsWatcherThread);
      while (watch.wait_change(stop)) {
        try {
          (void)session_.value();  // tells the change, if there is one
        } catch (const std::exception& e) {
          // Caught inside the loop, so one failed read does not end the watching.
          spdlog::warn("settings: reading after a change failed: {}", e.what());
        }
      }
    });
  } catch (const std::system_error& e) {
    spdlog::warn("settings: no watcher thread ({}); changes are seen when a command reads it", e.what());
  }
}

// Clears the callbacks, then stops and joins the thread, which uses this object. Without a watch
// or thread there is nothing to join.
SettingsWatcher::~SettingsWatcher() {
  session_.on_change({});
  session_.on_status({});
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

}  // namespace app
