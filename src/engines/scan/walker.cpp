#include "engines/scan/walker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>


#include "core/thread_budget.h"
#include "engines/scan/arena_sink.h"
#include "engines/scan/ordered_walk.h"
#include "engines/scan/walk_common.h"

namespace scanner {

namespace {


// Lists directories ahead of the walk on threads of its own: every listing it
// makes asks at once for the listings of the subdirectories the walk will
// enter, while fewer than kReadAheadBudget listings wait unconsumed, so the
// pool keeps working deep below the directory the walk is in. The walking
// thread never lists. Every thread start is checked: the pool works with as
// many as the system gives, and fails (so the walk falls back) with none. The
// destructor stops the threads that did start; tasks never begun are dropped.
class PrefetchPool final : public ListingSource {
 public:
  explicit PrefetchPool(const ScanConfig& config) : follow_links_(config.follow_symlinks), policy_(config) {
    core::start_threads(threads_, worker_count(), [this] { work(); });
    if (threads_.empty()) throw std::runtime_error("no thread for the read-ahead pool");
  }
  ~PrefetchPool() noexcept override {
    {
      std::lock_guard hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  PrefetchPool(const PrefetchPool&) = delete;
  PrefetchPool& operator=(const PrefetchPool&) = delete;

  std::shared_ptr<PendingListing> request(const std::shared_ptr<const Ancestry>& dir) override {
    budget_->fetch_add(1, std::memory_order_relaxed);
    auto pending = std::make_shared<PendingListing>(budget_);
    {
      std::lock_guard hold(lock_);
      tasks_.emplace_back(pending, dir);
    }
    wake_.notify_one();
    return pending;
  }

 private:
  static constexpr std::size_t kReadAheadBudget = 4096;
  using Task = std::pair<std::shared_ptr<PendingListing>, std::shared_ptr<const Ancestry>>;

  void work() {
    std::unique_lock hold(lock_);
    for (;;) {
      wake_.wait(hold, [this] { return stop_ || !tasks_.empty(); });
      if (stop_) return;
      Task task = std::move(tasks_.front());
      tasks_.pop_front();
      hold.unlock();
      try {
        list_ahead(*task.first, task.second);
      } catch (...) {
        task.first->fail(std::current_exception());
      }
      task = {};
      hold.lock();
    }
  }

  void list_ahead(PendingListing& pending, const std::shared_ptr<const Ancestry>& dir) {
    platform::DirListing listing = platform::list_directory(list_target(*dir), follow_links_);
    PendingListing::Ahead ahead;
    std::string path;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      const platform::DirEntry& entry = listing.entries[i];
      if (!is_directory(entry) || budget_->load(std::memory_order_relaxed) >= kReadAheadBudget) continue;
      join_path(path, dir->path, listing.name_of(entry));
      if (dir->find(entry.device, entry.inode) || policy_.excluded(path) || policy_.on_pseudo_fs(entry.device)) continue;
      ahead.resize(listing.entries.size());
      ahead[i] = request(
          std::make_shared<Ancestry>(Ancestry{path, 0, entry.device, entry.inode, dir, listing.handle}));
    }
    pending.fulfil(std::move(listing), std::move(ahead));
  }

  bool follow_links_;
  const DescentPolicy policy_;
  std::shared_ptr<std::atomic<std::size_t>> budget_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

// Lists each directory only when the walk asks for it, on the walking thread.
class InlineLister final : public ListingSource {
 public:
  explicit InlineLister(bool follow_links) : follow_links_(follow_links) {}
  std::shared_ptr<PendingListing> request(const std::shared_ptr<const Ancestry>& dir) override {
    auto pending = std::make_shared<PendingListing>();
    pending->deferred_dir = dir;
    pending->follow_links = follow_links_;
    return pending;
  }

 private:
  bool follow_links_;
};

}  // namespace

unsigned worker_count() { return core::scan_workers(); }

ScanStatus walk_parallel(const ScanConfig& config, const ProgressSink& progress, std::uint64_t entry_limit,
                         WalkSink& sink) {
  const WalkStyle style{kOpParallelNext, kParallelPrefix, entry_limit};
  PrefetchPool pool(config);
  return ordered_walk(config, progress, style, pool, sink);
}

ScanStatus walk_sequential(const ScanConfig& config, const ProgressSink& progress, std::uint64_t entry_limit,
                           WalkSink& sink) {
  const WalkStyle style{kOpSequentialNext, kSequentialPrefix, entry_limit};
  InlineLister lister(config.follow_symlinks);
  return ordered_walk(config, progress, style, lister, sink);
}

ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits) {
  ArenaSink sink(config, limits, 1);
  return sink.finish(walk_parallel(config, progress, limits.entries, sink));
}

ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits) {
  ArenaSink sink(config, limits, 1);
  return sink.finish(walk_sequential(config, progress, limits.entries, sink));
}

ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress) {
  return scan_walk_parallel(config, progress, parallel_limits());
}

ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress) {
  return scan_walk_sequential(config, progress, sequential_limits());
}

}  // namespace scanner
