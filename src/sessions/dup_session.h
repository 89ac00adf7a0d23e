// The duplicate session: the state of the running and the last finished
// duplicate search, and the body of its thread "dup-scan". The page polls the
// counters; the groups are kept as the search found them, largest waste
// first. Each field has its own lock or is an atomic. Lock order where two
// are held: `groups` before `wasted_bytes` and `current_file`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/guarded.h"
#include "engines/dups/search.h"

namespace sessions {

inline constexpr std::string_view kDupThreadName = "dup-scan";

struct DupSession {
  core::Guarded<std::string> current_file;
  core::Guarded<std::vector<dups::FoundGroup>> groups;
  core::Guarded<std::uint64_t> wasted_bytes;
  std::atomic<std::uint64_t> phase{0};
  std::atomic<std::uint64_t> files_scanned{0};
  std::atomic<std::uint64_t> work_done{0};   // of the phase that compares contents (dups::Progress)
  std::atomic<std::uint64_t> work_total{0};
  std::atomic<bool> running{false};
  std::atomic<bool> cancel{false};
};

enum class DupStart { started, already_running, thread_failed };

// Clears the last search and starts a search of `root` on "dup-scan"; none
// while one runs (already_running, nothing changed). When the thread cannot
// start, the session is back to "no search".
DupStart start_duplicate_search(std::shared_ptr<DupSession> session, std::string root);

// The body of "dup-scan": searches `root` and stores its groups, then phase
// 4, then clears `running`, also when the search fails part-way.
void run_duplicate_search(DupSession& session, const std::string& root);

}  // namespace sessions
