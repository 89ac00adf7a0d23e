/*
 * Connects the low-disk monitor to the system through four hooks: reading volumes, sleeping,
 * sending a warning and checking the automation variable. Warnings pass through an EventGate
 * shared by the monitor's thread and the caller, so the gate outlives whichever lets go first.
 */
#include "app/low_disk_watcher.h"

#include <thread>

#include "engines/drives/low_disk.h"
#include "app/lifecycle.h"
#include "platform/detached_thread.h"
#include "platform/env.h"
#include "platform/volumes.h"

namespace app {

namespace {

constexpr std::size_t kWatcherStack = 1024 * 1024;
constexpr std::string_view kWatcherThread = "vt-low-disk";

}  // namespace

void EventGate::emit(std::string_view name, const nlohmann::json& payload) {
  // Held during the send as well, which is what makes revoke() wait. The mutex is not recursive,
  // so emit_event must not come back into this gate on the same thread.
  std::lock_guard lock(mutex_);
  if (host_) host_->emit_event(name, payload);
}

void EventGate::revoke() {
  std::lock_guard lock(mutex_);
  host_ = nullptr;
}

std::expected<std::shared_ptr<EventGate>, std::string> start_low_disk_watcher(ipc::Host& host) {
  auto gate = std::make_shared<EventGate>(&host);
  drives::LowDiskHooks hooks{
      [] { return platform::read_volumes(); },
      [](std::chrono::seconds s) { std::this_thread::sleep_for(s); },
      [gate](const std::string& message) { gate->emit(drives::kLowDiskEvent, nlohmann::json(message)); },
      [] { return platform::env_set_any_case(lifecycle::kAutomationVariable); },
  };
  auto started = platform::spawn_detached_thread(kWatcherThread, kWatcherStack, [hooks = std::move(hooks)] {
    try {
      drives::low_disk_monitor(hooks);
    } catch (...) {
      // Nothing to report to: the watcher simply stops.
    }
  });
  if (!started) return std::unexpected(started.error());
  return gate;
}

}  // namespace app
