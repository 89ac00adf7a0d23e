// The page follows the settings file: when the session finds the file
// changed under it (a hand edit, another window, another process), the page
// hears "settings-changed" and reads the settings again before it uses what
// it keeps of them. A watch on the file's folder makes the session look at
// once, so the page hears of a change nobody asked about. It hears too, at
// once, when the file turns unreadable as settings or reads again
// ("settings-status", cmds::settings_status_json): the window says so while
// it lasts.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/low_disk_watcher.h"
#include "sessions/settings_store.h"

namespace app {

// The event and its payload {"stamp": n}, n counting the changes seen.
inline constexpr std::string_view kSettingsChangedEvent = "settings-changed";
inline constexpr std::string_view kSettingsStampKey = "stamp";

class SettingsWatcher {
 public:
  // Tells `gate` of every change the session finds from now on (and of every
  // change of whether the file can be read), and starts
  // the thread ("vt-settings") that has the session read the file when the
  // kernel says it may have changed. Without the watch (no folder, the
  // user's limit of watches reached) changes are still told as commands
  // meet them. The session outlives the watcher.
  SettingsWatcher(sessions::SettingsSession& session, std::shared_ptr<EventGate> gate);
  // Stops telling and joins the thread.
  ~SettingsWatcher();
  SettingsWatcher(const SettingsWatcher&) = delete;
  SettingsWatcher& operator=(const SettingsWatcher&) = delete;

 private:
  sessions::SettingsSession& session_;
  std::jthread thread_;
};

}  // namespace app
