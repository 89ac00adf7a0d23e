// AppState: the one state that commands, shell handlers and the program's own
// threads share. Built once by main before the event loop and never replaced;
// held by shared_ptr so threads that outlive a request (a timed-out walk, an
// asynchronous job) keep it alive. Each field has its own lock or is an atomic;
// nothing here is persisted.
//
// Lock order where two are held: `result` before `errors`; `dup_results`
// before `dup_wasted_bytes` and `dup_current_file`; the recent-paths queue's
// own lock inside the `recent_paths` field lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clock.h"
#include "core/guarded.h"

namespace scan {
struct ScanResult;      // the stored result of the last finished scan
}
namespace scanner {
class RecentPaths;      // the walk's queue of recent entry names
}

namespace state {

using core::Guarded;

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

struct AppState {
  explicit AppState(std::filesystem::path settings_file, platform::MonotonicInstant start)
      : started_at(start), settings_path(std::move(settings_file)) {}

  // Scan session (owned by the scan commands).
  Guarded<std::string> current_dir;
  Guarded<std::vector<std::string>> errors;
  Guarded<std::shared_ptr<scan::ScanResult>> result;
  Guarded<CancelFlag> worker_cancel;
  Guarded<std::shared_ptr<scanner::RecentPaths>> recent_paths;
  Guarded<std::optional<std::pair<std::uint64_t, nlohmann::json>>> result_json;
  std::atomic<std::uint64_t> files_found{0};
  std::atomic<std::uint64_t> dirs_found{0};
  std::atomic<std::uint64_t> bytes_found{0};
  Guarded<platform::MonotonicInstant> started_at;
  std::atomic<std::uint64_t> scan_id{0};
  std::atomic<bool> is_running{false};
  // The last scan whose end has been announced ("scan:complete"), set just
  // before the announcement.
  std::atomic<std::uint64_t> completed_scan_id{0};
  std::atomic<bool> cancel_requested{false};
  Guarded<std::optional<std::string>> scan_root;
  // The scan the program started for the folder on its command line before
  // the page could ask; the page's first start_scan of that folder with the
  // same options takes it over (owned by the scan commands).
  struct LaunchScan {
    std::string path;
    bool follow_symlinks = false;
    std::uint64_t timeout_secs = 0;
    std::uint64_t scan_id = 0;  // 0 until the scan has started
    bool settled = false;       // started, or failed to start
  };
  Guarded<std::optional<LaunchScan>> launch_scan;

  // Duplicate finder.
  Guarded<std::string> dup_current_file;
  Guarded<std::vector<nlohmann::json>> dup_results;
  Guarded<std::uint64_t> dup_wasted_bytes;
  std::atomic<std::uint64_t> dup_phase{0};
  std::atomic<std::uint64_t> dup_files_scanned{0};
  std::atomic<bool> dup_running{false};
  std::atomic<bool> dup_cancel{false};

  // Shell.
  Guarded<std::filesystem::path> settings_path;
  std::atomic<std::uint64_t> next_scan_id{0};
  Guarded<std::map<std::string, std::string>> ui_strings;

  // Held by every writer of the settings file for its whole read-merge-replace,
  // so two saves never lose each other's keys.
  std::mutex settings_file_lock;
};

}  // namespace state
