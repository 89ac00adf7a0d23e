// The low-disk-space watcher: every cycle it reads the volumes afresh and
// warns the page about each mount path with less than 10 % free.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/volumes.h"

namespace drives {

inline constexpr std::string_view kLowDiskEvent = "low-disk-space";
inline constexpr std::chrono::seconds kFirstWait{10};
inline constexpr std::chrono::seconds kFirstWaitAutomated{3600};
inline constexpr std::chrono::seconds kCycleWait{1800};

// "{path} ({free:.1f}% free)" for each entry with a total and under 10 % free,
// in the entries' order. The test uses the exact share; only the text is rounded.
std::vector<std::string> low_disk_volumes(const std::vector<platform::VolumeEntry>& entries);

// What the watcher works with; tests inject all four.
struct LowDiskHooks {
  std::function<std::vector<platform::VolumeEntry>()> read_volumes;
  std::function<void(std::chrono::seconds)> sleep;
  std::function<void(const std::string& message)> emit;  // may throw; that send is dropped
  std::function<bool()> automation_set;                  // read again every cycle
};

// The body of the watcher thread: first wait (10 s, or 3600 s while the
// automation variable is set), check, optional event, 1800 s wait, for ever.
// Returns only by an exception thrown out of a hook (tests end it that way).
[[noreturn]] void low_disk_monitor(const LowDiskHooks& hooks);

}  // namespace drives
