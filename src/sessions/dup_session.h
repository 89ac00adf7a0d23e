// The duplicate session: the running and the last finished duplicate
// search. It owns its thread "dup-scan"; the page polls the counters; the
// groups are kept as the search found them, largest waste first, and are
// published with their wasted bytes under the session's one lock as an
// immutable snapshot, so a page read never holds the lock while it writes.
// The counters the search moves as it goes are atomics it writes directly.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engines/dups/progress.h"
#include "engines/dups/search.h"

namespace sessions {

inline constexpr std::string_view kDupThreadName = "dup-scan";

enum class DupStart { started, already_running, thread_failed };

// The search run on "dup-scan": the engine's, or a stand-in in tests.
using DupSearchFn = std::function<void(const std::string& root, dups::Progress& progress,
                                       std::vector<dups::FoundGroup>& out)>;

// The counters at one instant.
struct DupStats {
  std::uint64_t wasted_bytes = 0;
  std::uint64_t phase = 0;
  std::uint64_t files_scanned = 0;
  std::uint64_t groups = 0;
  // Files the search left out because they changed while it read them (0
  // until it has finished; dups::Progress::files_skipped).
  std::uint64_t files_skipped = 0;
  std::string current_file;
  std::uint64_t work_done = 0;  // of the phase that compares contents (dups::Progress)
  std::uint64_t work_total = 0;
};

// The last search's groups (never null; empty while one runs) and what
// the page's result page shows beside them.
struct DupResult {
  std::shared_ptr<const std::vector<dups::FoundGroup>> groups;
  std::uint64_t wasted_bytes = 0;
  bool cancelled = false;
  std::uint64_t files_scanned = 0;
  std::uint64_t files_skipped = 0;  // as in DupStats
};

struct DupSessionState;

class DupSession {
 public:
  DupSession();
  DupSession(const DupSession&) = delete;
  DupSession& operator=(const DupSession&) = delete;

  // Clears the last search and starts a search of `root` on "dup-scan"; none
  // while one runs (already_running, nothing changed). When the thread cannot
  // start, the session is back to "no search". The thread stores the groups,
  // then phase 4, then frees the next start, also when the search fails.
  DupStart start(std::string root, DupSearchFn search = default_search());
  // Asks the running search to stop; its groups so far are kept.
  void cancel();

  DupStats stats() const;
  DupResult result() const;
  bool is_running() const;
  // Blocks until no search runs or `limit` has passed. True when none runs.
  bool wait_idle(std::chrono::milliseconds limit) const;

  static DupSearchFn default_search();

 private:
  std::shared_ptr<DupSessionState> state_;  // shared with the thread
};

}  // namespace sessions
