#include "engines/scan/walker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <tbb/task_arena.h>

#include "core/thread_budget.h"
#include "engines/scan/ordered_walk.h"
#include "engines/scan/walk_common.h"

namespace scanner {

namespace {


// Lists directories ahead of the walk on its own arena: every listing it
// makes asks at once for the listings of the subdirectories the walk will
// enter, while fewer than kReadAheadBudget listings wait unconsumed, so the
// pool keeps working deep below the directory the walk is in. Tasks are
// enqueued (the walking thread never enters the arena); the destructor stops
// them and waits until none is in flight.
class PrefetchPool final : public ListingSource {
 public:
  explicit PrefetchPool(const ScanConfig& config)
      : follow_links_(config.follow_symlinks),
        policy_(config),
        // The walking thread never joins the arena, so none of its slots is
        // kept for it. Sized here, never through a process-wide
        // tbb::global_control, which would cap every other pool too.
        arena_(static_cast<int>(worker_count()), 0) {}
  ~PrefetchPool() noexcept override {
    stop_.store(true);
    std::unique_lock hold(lock_);
    idle_.wait(hold, [this] { return in_flight_ == 0; });
  }

  std::shared_ptr<PendingListing> request(const std::shared_ptr<const Ancestry>& dir) override {
    budget_->fetch_add(1, std::memory_order_relaxed);
    auto pending = std::make_shared<PendingListing>(budget_);
    {
      std::lock_guard hold(lock_);
      ++in_flight_;
    }
    arena_.enqueue([this, pending, dir] {
      try {
        list_ahead(*pending, dir);
      } catch (...) {
        pending->fail(std::current_exception());
      }
      std::lock_guard hold(lock_);
      if (--in_flight_ == 0) idle_.notify_all();
    });
    return pending;
  }

 private:
  static constexpr std::size_t kReadAheadBudget = 4096;

  void list_ahead(PendingListing& pending, const std::shared_ptr<const Ancestry>& dir) {
    if (stop_.load(std::memory_order_relaxed)) return pending.fulfil({});
    platform::DirListing listing = platform::list_directory(dir->path, follow_links_);
    PendingListing::Ahead ahead;
    std::string path;
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
      const platform::DirEntry& entry = listing.entries[i];
      if (!is_directory(entry) || budget_->load(std::memory_order_relaxed) >= kReadAheadBudget) continue;
      join_path(path, dir->path, listing.name_of(entry));
      if (dir->find(entry.device, entry.inode) || policy_.excluded(path) || policy_.on_pseudo_fs(entry.device)) continue;
      ahead.resize(listing.entries.size());
      ahead[i] = request(std::make_shared<Ancestry>(Ancestry{path, 0, entry.device, entry.inode, dir}));
    }
    pending.fulfil(std::move(listing), std::move(ahead));
  }

  bool follow_links_;
  const DescentPolicy policy_;
  std::shared_ptr<std::atomic<std::size_t>> budget_ = std::make_shared<std::atomic<std::size_t>>(0);
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::condition_variable idle_;
  std::size_t in_flight_ = 0;
  tbb::task_arena arena_;
};

// Lists each directory only when the walk asks for it, on the walking thread.
class InlineLister final : public ListingSource {
 public:
  explicit InlineLister(bool follow_links) : follow_links_(follow_links) {}
  std::shared_ptr<PendingListing> request(const std::shared_ptr<const Ancestry>& dir) override {
    auto pending = std::make_shared<PendingListing>();
    pending->deferred_path = dir->path;
    pending->follow_links = follow_links_;
    return pending;
  }

 private:
  bool follow_links_;
};

}  // namespace

unsigned worker_count() { return core::scan_workers(); }

ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits) {
  const WalkStyle style{kOpParallelNext, "swarm: ", limits};
  PrefetchPool pool(config);
  return ordered_walk(config, progress, style, pool);
}

ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits) {
  const WalkStyle style{kOpSequentialNext, "trek: ", limits};
  InlineLister lister(config.follow_symlinks);
  return ordered_walk(config, progress, style, lister);
}

ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress) {
  return scan_walk_parallel(config, progress, parallel_limits());
}

ScanTree scan_walk_sequential(const ScanConfig& config, const ProgressSink& progress) {
  return scan_walk_sequential(config, progress, sequential_limits());
}

}  // namespace scanner
