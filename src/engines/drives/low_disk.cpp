/*
 * Picks out the volumes that are nearly full and, in an endless loop driven by the hooks, sends
 * them as one joined message per check.
 */
#include "engines/drives/low_disk.h"

#include <fmt/format.h>

namespace drives {

namespace {

constexpr double kLowFreePercent = 10.0;
constexpr std::string_view kPieceSeparator = ", ";

}  // namespace

std::vector<std::string> low_disk_volumes(const std::vector<platform::VolumeEntry>& entries) {
  std::vector<std::string> pieces;
  for (const auto& e : entries) {
    if (e.total == 0) continue;
    double free_pct = static_cast<double>(e.available) / static_cast<double>(e.total) * 100.0;
    // A share of 9.96 passes this test although its text reads "10.0% free".
    if (free_pct < kLowFreePercent) pieces.push_back(fmt::format("{} ({:.1f}% free)", e.path, free_pct));
  }
  return pieces;
}

void low_disk_monitor(const LowDiskHooks& hooks) {
  for (;;) {
    // Both waits are inside the loop, so checks lie 1810 s apart, or 5400 s while automation is
    // set.
    hooks.sleep(hooks.automation_set() ? kFirstWaitAutomated : kFirstWait);
    auto pieces = low_disk_volumes(hooks.read_volumes());
    if (!pieces.empty()) {
      std::string message;
      for (const auto& piece : pieces) {
        if (!message.empty()) message += kPieceSeparator;
        message += piece;
      }
      try {
        hooks.emit(message);
      } catch (...) {
        // A window that is gone or busy loses this warning; the next cycle warns again.
      }
    }
    hooks.sleep(kCycleWait);
  }
}

}  // namespace drives
