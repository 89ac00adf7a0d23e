#include "sessions/dup_session.h"

#include <exception>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/thread_budget.h"
#include "platform/detached_thread.h"
#include "platform/memory.h"

namespace sessions {

namespace {

// Sorts and stores what the search found, then phase 4, then frees the next start.
void store_result(DupSession& session, std::vector<dups::FoundGroup>& groups) {
  std::uint64_t wasted = 0;
  try {
    dups::sort_by_wasted(groups);
    for (const auto& group : groups) wasted += group.wasted();
  } catch (const std::exception& e) {
    spdlog::error("duplicate search: the result could not be stored: {}", e.what());
    groups.clear();
    wasted = 0;
  }
  session.groups.set(std::move(groups));
  session.wasted_bytes.set(wasted);
  session.phase.store(dups::kPhaseDone, std::memory_order_release);
  session.running.store(false);
}

}  // namespace

void run_duplicate_search(DupSession& session, const std::string& root) {
  std::vector<dups::FoundGroup> groups;
  try {
    dups::Progress progress{
        .cancel = session.cancel,
        .files_scanned = session.files_scanned,
        .set_current_file = [&session](const std::string& path) { session.current_file.set(path); },
        .set_phase = [&session](std::uint64_t phase) { session.phase.store(phase, std::memory_order_release); },
        .work_done = session.work_done,
        .work_total = session.work_total,
    };
    dups::find_duplicate_groups(root, progress, groups);
  } catch (const std::exception& e) {
    spdlog::error("duplicate search of {} failed: {}; keeping the {} groups found before", root, e.what(),
                  groups.size());
  } catch (...) {
    spdlog::error("duplicate search of {} failed; keeping the {} groups found before", root, groups.size());
  }
  store_result(session, groups);
  // The hashing threads' buffers were freed in arenas of their own.
  platform::return_free_memory();
}

DupStart start_duplicate_search(std::shared_ptr<DupSession> session, std::string root) {
  auto& s = *session;
  if (s.running.exchange(true)) return DupStart::already_running;

  s.cancel.store(false, std::memory_order_relaxed);
  s.phase.store(dups::kPhaseWalk, std::memory_order_release);
  s.files_scanned.store(0, std::memory_order_relaxed);
  s.work_done.store(0, std::memory_order_relaxed);
  s.work_total.store(0, std::memory_order_relaxed);
  s.current_file.set({});
  std::vector<dups::FoundGroup> old;
  s.groups.with([&](std::vector<dups::FoundGroup>& groups) { old.swap(groups); });
  old.clear();  // the previous groups are freed here, outside the lock
  s.wasted_bytes.set(0);

  auto started = platform::spawn_detached_thread(
      kDupThreadName, core::kDetachedThreadStack,
      [session = std::move(session), root = std::move(root)]() mutable { run_duplicate_search(*session, root); });
  if (!started) {
    spdlog::error("duplicate search: the thread could not start: {}", started.error());
    // Back to "no search", so a page following the phase does not wait for one.
    s.phase.store(0, std::memory_order_release);
    s.running.store(false);
    return DupStart::thread_failed;
  }
  return DupStart::started;
}

}  // namespace sessions
