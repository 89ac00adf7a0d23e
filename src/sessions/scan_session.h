// The scan session: the running and the last finished scan. It owns its
// "scan" thread, which starts the walk on "scan-worker", forwards the walk's
// progress into the session and to its listener, enforces cancel requests
// and the no-progress watchdog, publishes the finished result and ends by
// announcing the end.
//
// All state sits behind one lock, taken only briefly and never while a
// listener is called or a tree is read: the finished tree is handed out as
// an immutable snapshot (`result()`), which a query reads without any lock
// and which stays whole while a new scan starts or the session releases it.
// A condition variable tells waiters that a scan has ended or that the
// launch scan has settled.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/thread_budget.h"
#include "engines/scan/bounded_logs.h"
#include "engines/scan/scan_result.h"
#include "engines/scan/tree.h"
#include "engines/scan/worker.h"
#include "platform/clock.h"

namespace sessions {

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

// What the scan thread tells the window side. Called on the scan thread,
// never under the session's lock; a throw is swallowed, and the scan goes on.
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

// One scan to run: the folder (already checked by the caller) and its options.
struct ScanRequest {
  std::string root;
  bool follow_symlinks = false;
  std::uint64_t timeout_secs = 0;
  WalkFn walk = scanner::run_scan_worker;
};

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

// The session's state at one instant, for the progress reply.
struct ScanProgress {
  bool running = false;
  bool cancel_requested = false;
  std::uint64_t files = 0, dirs = 0, bytes = 0;  // the walk's last forwarded counts
  std::string current_dir;
  platform::MonotonicInstant started_at{};
  std::vector<std::string> errors;
  std::vector<std::string> recent_paths;  // oldest first
  std::shared_ptr<const scan::ScanResult> result;
};

// The session's state, defined where the session and its thread use it.
struct ScanSessionState;

class ScanSession {
 public:
  explicit ScanSession(platform::MonotonicInstant start);
  ScanSession(const ScanSession&) = delete;
  ScanSession& operator=(const ScanSession&) = delete;

  // Marks a scan as running before it has started (its root is checked
  // first, off the window's thread), so that a cancel arriving meanwhile
  // ends it as cancelled. False, and nothing changed, when a scan runs.
  bool claim();
  // Gives a claim back without a scan (the root could not be scanned).
  void unclaim();

  // Starts the claimed scan on its own thread: takes the next id, resets
  // the counters and errors and drops the previous tree. The new id, or
  // none when the thread could not be made (the claim is given back).
  // Precondition: claim() succeeded.
  std::optional<std::uint64_t> start(ScanRequest request, std::shared_ptr<ScanListener> listener);

  // Asks the running scan to stop. False when none runs.
  bool cancel();

  // Drops the finished tree; a query that still holds it keeps it whole.
  void release();

  // The last finished tree, immutable; none while a scan runs or after release.
  std::shared_ptr<const scan::ScanResult> result() const;
  // The finished tree's reply data as the listener wrote it, when `scan_id`
  // is the current scan.
  std::shared_ptr<const std::string> result_text(std::uint64_t scan_id) const;
  ScanProgress progress() const;

  std::uint64_t scan_id() const;
  // The next id start() will hand out is one above this.
  std::uint64_t last_issued_id() const;
  // True when a given id names another scan than the current one.
  bool is_stale(std::optional<std::uint64_t> id) const;
  bool is_running() const;
  // The last scan whose end has been announced.
  std::uint64_t completed_scan_id() const;
  // The folder of the latest scan, none before the first.
  std::optional<std::string> scan_root() const;
  // How the stored result ended; cancelled when there is none.
  scanner::ScanStatus termination() const;

  // Blocks until no scan runs or `limit` has passed. True when none runs.
  bool wait_idle(std::chrono::milliseconds limit) const;

  // The launch scan: begin_launch claims the session and records `path`
  // (false when a scan runs); settle_launch completes the record once the
  // scan has started or failed to; take_launch waits up to `limit` for
  // that, then takes the record out (none when there is none).
  bool begin_launch(const std::string& path);
  void settle_launch(LaunchScan settled);
  bool has_launch() const;
  std::optional<LaunchScan> take_launch(std::chrono::milliseconds limit);

 private:
  std::shared_ptr<ScanSessionState> state_;  // shared with the scan thread, which may outlive a call
};

}  // namespace sessions
