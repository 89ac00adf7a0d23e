// AppState: the sessions that commands, shell handlers and the program's own
// threads share. Built once by main before the event loop and never replaced;
// held by shared_ptr so threads that outlive a request (a timed-out walk, an
// asynchronous job) keep it alive. Each session owns its state and its
// locks; nothing here is persisted.
#pragma once

#include <filesystem>
#include <memory>
#include <utility>

#include "platform/clock.h"
#include "sessions/dup_session.h"
#include "sessions/scan_session.h"
#include "sessions/settings_store.h"

namespace sessions {

struct AppState {
  explicit AppState(std::filesystem::path settings_file, platform::MonotonicInstant start)
      : scan(start), settings(std::move(settings_file)) {}

  ScanSession scan;
  DupSession dups;
  SettingsSession settings;
};

}  // namespace sessions
