// The scan monitor: the body of one scan's "scan" thread. It starts the walk
// on "scan-worker", forwards the walk's progress into AppState and to the
// page as "scan:progress", enforces cancel requests and the no-progress
// watchdog, stores the finished result and ends with "scan:complete".
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/thread_budget.h"
#include "ipc/host.h"
#include "engines/scan/bounded_logs.h"
#include "engines/scan/tree.h"
#include "engines/scan/worker.h"
#include "state/app_state.h"

namespace scan {

inline constexpr std::size_t kScanThreadStack = core::kDetachedThreadStack;
inline constexpr std::string_view kScanThreadName = "scan";
inline constexpr std::string_view kWorkerThreadName = "scan-worker";
inline constexpr std::size_t kProgressCapacity = 32;
inline constexpr std::chrono::milliseconds kMonitorWait{250};
// How long a walk may take to honour a cancel before it is left behind.
inline constexpr std::chrono::seconds kCancelGrace{1};
inline constexpr std::string_view kWorkerNoResult = "Scan worker exited without a result";
inline constexpr std::string_view kProgressEvent = "scan:progress";
inline constexpr std::string_view kCompleteEvent = "scan:complete";
inline constexpr std::uint64_t kPhaseDone = 3;

// The walk run on "scan-worker": the engine's worker, or a stand-in in tests.
using WalkFn = std::function<std::optional<scanner::ScanTree>(scanner::ScanConfig, scanner::ProgressSink)>;

// What start_scan hands to the monitor.
struct MonitorJob {
  std::shared_ptr<state::AppState> app;
  ipc::Host* host = nullptr;  // lives as long as the program
  std::string root;
  bool follow_symlinks = false;
  std::uint64_t timeout_secs = 0;
  std::shared_ptr<scanner::RecentPaths> recent_paths;
  std::uint64_t scan_id = 0;
  WalkFn walk = scanner::run_scan_worker;
};

// Runs the whole scan on the calling thread. Never throws. Whatever happens
// it sends "scan:complete" and then clears AppState::is_running, so the page
// never waits on a scan that has stopped.
void run_scan_monitor(MonitorJob job);

// Sends "scan:complete" for scan `scan_id` again, with the stored result's
// termination: for a page that was not yet listening when the scan ended.
void announce_complete(state::AppState& app, ipc::Host* host, std::uint64_t scan_id);

}  // namespace scan
