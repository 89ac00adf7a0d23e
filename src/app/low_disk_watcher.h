// The low-disk-space watcher's place in the program's lifetime: started once
// with the window, on its own detached thread, never joined; it warns the
// page through the window's Host until the window revokes its gate.
#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ipc/host.h"

namespace app {

// The watcher's way to the window, cut off when the window goes away: after
// revoke() nothing more is sent, and revoke() waits for a send under way.
class EventGate {
 public:
  explicit EventGate(ipc::Host* host) : host_(host) {}
  void emit(std::string_view name, const nlohmann::json& payload);
  void revoke();

 private:
  std::mutex mutex_;
  ipc::Host* host_;
};

// Starts the watcher, sending "low-disk-space" through `host`; its first wait
// is long while the automation variable is set (read every cycle, any
// letter case). The caller revokes the gate before `host` goes away.
// Error: the thread could not be started.
std::expected<std::shared_ptr<EventGate>, std::string> start_low_disk_watcher(ipc::Host& host);

}  // namespace app
