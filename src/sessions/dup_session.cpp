/*
 * Runs one duplicate search at a time on a detached thread and keeps its outcome for readers that
 * poll. start() claims the session under the mutex, clears the last outcome and spawns the thread,
 * which runs the search and then publishes through store_result(). Until then readers see an empty
 * group list beside moving counters. The running flag is the gate: it is set before the thread
 * exists and cleared last, so two searches never write the same state.
 */
#include "sessions/dup_session.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

#include "core/thread_budget.h"
#include "platform/detached_thread.h"
#include "platform/memory.h"

namespace sessions {

// Held through a shared_ptr by both the session and the search thread, so a search still going
// when the session is destroyed keeps valid state to write to.
struct DupSessionState {
  mutable std::mutex mutex;
  mutable std::condition_variable changed;  // told when a search ends
  // Under `mutex`:
  std::shared_ptr<const std::vector<dups::FoundGroup>> groups = std::make_shared<const std::vector<dups::FoundGroup>>();
  std::uint64_t wasted_bytes = 0;
  std::uint64_t files_skipped = 0;  // set with the groups
  std::string current_file;
  bool running = false;
  // Written by the search as it goes, read without ordering by the page.
  std::atomic<std::uint64_t> phase{0};
  std::atomic<std::uint64_t> files_scanned{0};
  std::atomic<std::uint64_t> work_done{0};
  std::atomic<std::uint64_t> work_total{0};
  std::atomic<bool> cancel{false};
};

namespace {

using DupStateRef = std::shared_ptr<DupSessionState>;

// Sorts and stores what the search found, then phase 4, then frees the next start.
void store_result(DupSessionState& state, std::vector<dups::FoundGroup> groups, std::uint64_t skipped) {
  std::uint64_t wasted = 0;
  // Groups and total must agree, so a throw here drops both: if sorting fails with 3 groups in
  // hand, 0 groups and 0 bytes are published. The search still ends normally for whoever waits on
  // it.
  try {
    dups::sort_by_wasted(groups);
    for (const auto& group : groups) wasted += group.wasted();
  } catch (const std::exception& e) {
    spdlog::error("duplicate search: the result could not be stored: {}", e.what());
    groups.clear();
    wasted = 0;
  }
  auto published = std::make_shared<const std::vector<dups::FoundGroup>>(std::move(groups));
  {
    // Groups, totals, phase and the running flag change under one lock, so stats() cannot pair the
    // done phase stored here with the empty list from start().
    std::lock_guard lock(state.mutex);
    state.groups = std::move(published);
    state.wasted_bytes = wasted;
    state.files_skipped = skipped;
    state.phase.store(dups::kPhaseDone, std::memory_order_release);
    state.running = false;
  }
  state.changed.notify_all();
}

void run_search(const DupStateRef& state, const std::string& root, const DupSearchFn& search) {
  // Declared outside the try and filled in place by the search, so groups found before a throw are
  // still published. The skipped count is read only after a normal return and stays 0 otherwise.
  std::vector<dups::FoundGroup> groups;
  std::uint64_t skipped = 0;
  try {
    dups::Progress progress{
        .cancel = state->cancel,
        .files_scanned = state->files_scanned,
        .set_current_file =
            [state](const std::string& path) {
              // Locks the session mutex on each call, since a string cannot be swapped atomically
              // while stats() copies it.
              std::lock_guard lock(state->mutex);
              state->current_file = path;
            },
        .set_phase = [state](std::uint64_t phase) { state->phase.store(phase, std::memory_order_release); },
        .work_done = state->work_done,
        .work_total = state->work_total,
    };
    search(root, progress, groups);
    skipped = progress.files_skipped.load(std::memory_order_relaxed);
  } catch (const std::exception& e) {
    spdlog::error("duplicate search of {} failed: {}; keeping the {} groups found before", root, e.what(),
                  groups.size());
  } catch (...) {
    spdlog::error("duplicate search of {} failed; keeping the {} groups found before", root, groups.size());
  }
  store_result(*state, std::move(groups), skipped);
  // The hashing threads' buffers were freed in arenas of their own.
  platform::return_free_memory();
}

}  // namespace

DupSession::DupSession() : state_(std::make_shared<DupSessionState>()) {}

DupSearchFn DupSession::default_search() {
  return [](const std::string& root, dups::Progress& progress, std::vector<dups::FoundGroup>& out) {
    dups::find_duplicate_groups(root, progress, out);
  };
}

DupStart DupSession::start(std::string root, DupSearchFn search) {
  auto& s = *state_;
  std::shared_ptr<const std::vector<dups::FoundGroup>> old;
  {
    std::lock_guard lock(s.mutex);
    if (s.running) return DupStart::already_running;
    s.running = true;
    // Cleared under the lock that claims the session, so a cancel meant for an earlier search does
    // not stop this one.
    s.cancel.store(false, std::memory_order_relaxed);
    s.phase.store(dups::kPhaseWalk, std::memory_order_release);
    s.files_scanned.store(0, std::memory_order_relaxed);
    s.work_done.store(0, std::memory_order_relaxed);
    s.work_total.store(0, std::memory_order_relaxed);
    s.current_file.clear();
    // Readers holding the old snapshot keep it; the swap only drops the session's own reference.
    old = std::exchange(s.groups, std::make_shared<const std::vector<dups::FoundGroup>>());
    s.wasted_bytes = 0;
    s.files_skipped = 0;
  }
  old.reset();  // the previous groups are freed here, outside the lock

  auto started = platform::spawn_detached_thread(
      kDupThreadName, core::kDetachedThreadStack,
      [state = state_, root = std::move(root), search = std::move(search)] { run_search(state, root, search); });
  if (!started) {
    spdlog::error("duplicate search: the thread could not start: {}", started.error());
    // Back to "no search", so a page following the phase does not wait for one.
    {
      // The previous groups are already gone at this point, so a failed start leaves an empty
      // session, not the earlier result.
      std::lock_guard lock(s.mutex);
      s.phase.store(0, std::memory_order_release);
      s.running = false;
    }
    s.changed.notify_all();
    return DupStart::thread_failed;
  }
  return DupStart::started;
}

// Takes no lock and does not wait for the search to stop. The flag stays set after the search
// ends, which lets result() report it as cancelled until the next start().
void DupSession::cancel() { state_->cancel.store(true, std::memory_order_relaxed); }

DupStats DupSession::stats() const {
  std::lock_guard lock(state_->mutex);
  return DupStats{.wasted_bytes = state_->wasted_bytes,
                  .phase = state_->phase.load(std::memory_order_acquire),
                  .files_scanned = state_->files_scanned.load(std::memory_order_relaxed),
                  .groups = state_->groups->size(),
                  .files_skipped = state_->files_skipped,
                  .current_file = state_->current_file,
                  .work_done = state_->work_done.load(std::memory_order_relaxed),
                  .work_total = state_->work_total.load(std::memory_order_relaxed)};
}

// Copies the pointer, not the groups, so the lock is held briefly however long the list is.
DupResult DupSession::result() const {
  std::lock_guard lock(state_->mutex);
  return DupResult{.groups = state_->groups,
                   .wasted_bytes = state_->wasted_bytes,
                   .cancelled = state_->cancel.load(std::memory_order_relaxed),
                   .files_scanned = state_->files_scanned.load(std::memory_order_relaxed),
                   .files_skipped = state_->files_skipped};
}

bool DupSession::is_running() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

bool DupSession::wait_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // The condition is tested before sleeping, so an idle session returns true at once, and again at
  // the time limit.
  return state_->changed.wait_for(lock, limit, [&] { return !state_->running; });
}

}  // namespace sessions
