// AppState: the sessions that commands, shell handlers and the program's own
// threads share, and the few texts of the shell. Built once by main before
// the event loop and never replaced; held by shared_ptr so threads that
// outlive a request (a timed-out walk, an asynchronous job) keep it alive.
// Each session owns its state and its locks; nothing here is persisted.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/guarded.h"
#include "platform/clock.h"
#include "sessions/dup_session.h"
#include "sessions/scan_session.h"

namespace sessions {

// Where the settings live, and the lock every writer of the file holds for
// its whole read-merge-replace, so two saves never lose each other's keys.
struct SettingsFile {
  explicit SettingsFile(std::filesystem::path file) : path(std::move(file)) {}

  core::Guarded<std::filesystem::path> path;
  std::mutex file_lock;
};

struct AppState {
  explicit AppState(std::filesystem::path settings_file, platform::MonotonicInstant start)
      : scan(start), settings(std::move(settings_file)) {}

  ScanSession scan;
  DupSession dups;
  SettingsFile settings;

  // Shell: the menu and tray texts the page handed over.
  core::Guarded<std::map<std::string, std::string>> ui_strings;
};

// A session of `app` that keeps the whole state alive, for a thread of its own.
inline std::shared_ptr<ScanSession> scan_session_of(const std::shared_ptr<AppState>& app) { return {app, &app->scan}; }
inline std::shared_ptr<DupSession> dup_session_of(const std::shared_ptr<AppState>& app) { return {app, &app->dups}; }

}  // namespace sessions
