// The scan session: the state of the running and the last finished scan, and
// the body of one scan's "scan" thread. The thread starts the walk on
// "scan-worker", forwards the walk's progress into the session and to its
// listener, enforces cancel requests and the no-progress watchdog, stores the
// finished result and ends by announcing the end. Each field has its own lock
// or is an atomic. Lock order where two are held: `result` before `errors`.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/guarded.h"
#include "core/thread_budget.h"
#include "engines/scan/bounded_logs.h"
#include "engines/scan/scan_result.h"
#include "engines/scan/tree.h"
#include "engines/scan/worker.h"
#include "platform/clock.h"

namespace sessions {

using core::Guarded;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

inline constexpr std::size_t kScanThreadStack = core::kDetachedThreadStack;
inline constexpr std::string_view kScanThreadName = "scan";
inline constexpr std::string_view kWorkerThreadName = "scan-worker";
inline constexpr std::size_t kProgressCapacity = 32;
inline constexpr std::chrono::milliseconds kMonitorWait{250};
// How long a walk may take to honour a cancel before it is left behind.
inline constexpr std::chrono::seconds kCancelGrace{1};
inline constexpr std::string_view kWorkerNoResult = "Scan worker exited without a result";
inline constexpr std::uint64_t kPhaseDone = 3;

struct ScanSession {
  explicit ScanSession(platform::MonotonicInstant start) : started_at(start) {}

  Guarded<std::string> current_dir;
  Guarded<std::vector<std::string>> errors;
  Guarded<std::shared_ptr<scan::ScanResult>> result;
  Guarded<CancelFlag> worker_cancel;
  Guarded<std::shared_ptr<scanner::RecentPaths>> recent_paths;
  // The reply data of the finished result as its listener wrote it, with the
  // id of its scan.
  Guarded<std::optional<std::pair<std::uint64_t, std::string>>> result_text;
  std::atomic<std::uint64_t> files_found{0};
  std::atomic<std::uint64_t> dirs_found{0};
  std::atomic<std::uint64_t> bytes_found{0};
  Guarded<platform::MonotonicInstant> started_at;
  std::atomic<std::uint64_t> next_scan_id{0};
  std::atomic<std::uint64_t> scan_id{0};
  std::atomic<bool> is_running{false};
  // The last scan whose end has been announced, set just before the announcement.
  std::atomic<std::uint64_t> completed_scan_id{0};
  std::atomic<bool> cancel_requested{false};
  Guarded<std::optional<std::string>> scan_root;
  // The scan the program started for the folder on its command line before
  // the page could ask; the page's first start of that folder with the same
  // options takes it over.
  struct LaunchScan {
    std::string path;
    bool follow_symlinks = false;
    std::uint64_t timeout_secs = 0;
    std::uint64_t scan_id = 0;  // 0 until the scan has started
    bool settled = false;       // started, or failed to start
  };
  Guarded<std::optional<LaunchScan>> launch_scan;

  // True when a given id names another scan than the current one. Reads the
  // id atomically; takes no lock.
  bool is_stale(std::optional<std::uint64_t> id) const { return id.has_value() && *id != scan_id.load(); }

  // How the stored result ended; cancelled when there is none.
  scanner::ScanStatus termination();
};

// What the scan thread tells the window side. Called on the scan thread; a
// throw is swallowed, and the scan goes on.
class ScanListener {
 public:
  virtual ~ScanListener() = default;
  // The walk's latest counts, with the summary of the session's error lines.
  virtual void progress(std::uint64_t scan_id, const scanner::ProgressUpdate& update,
                        const scan::ErrorsSummary& errors) = 0;
  // The scan has ended, how the stored result says (cancelled without one).
  virtual void complete(std::uint64_t scan_id, scanner::ScanStatus termination) = 0;
  // The reply data of a finished result, written once on the scan thread
  // before the result is published and kept for the page's first read.
  virtual std::string result_text(const scan::ScanResult& result, std::uint64_t scan_id) = 0;
};

// The walk run on "scan-worker": the engine's worker, or a stand-in in tests.
using WalkFn = std::function<std::optional<scanner::ScanTree>(scanner::ScanConfig, scanner::ProgressSink)>;

// What a start hands to the scan thread.
struct MonitorJob {
  std::shared_ptr<ScanSession> session;
  std::shared_ptr<ScanListener> listener;
  std::string root;
  bool follow_symlinks = false;
  std::uint64_t timeout_secs = 0;
  std::shared_ptr<scanner::RecentPaths> recent_paths;
  std::uint64_t scan_id = 0;
  WalkFn walk = scanner::run_scan_worker;
};

// Runs the whole scan on the calling thread. Never throws. Whatever happens
// it announces the end and then clears ScanSession::is_running, so the page
// never waits on a scan that has stopped.
void run_scan_monitor(MonitorJob job);

}  // namespace sessions
