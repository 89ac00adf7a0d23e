#include "scanner/walker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "platform/system_info.h"
#include "scanner/ordered_walk.h"

namespace scanner {

namespace {

constexpr unsigned kMaxWorkers = 8;
constexpr unsigned kWorkersWhenUnknown = 4;

// Lists directories ahead of the walk on its own arena. Tasks own what they
// touch (the pending slot, a shared stop flag), so the arena can be left by
// an exception; the destructor stops and waits for every task.
class PrefetchPool final : public ListingSource {
 public:
  explicit PrefetchPool(bool follow_links)
      : follow_links_(follow_links),
        stop_(std::make_shared<std::atomic<bool>>(false)),
        // The walking thread never joins the arena, so all of its slots go to
        // workers; lift the default cap of one fewer than the processors.
        allow_(tbb::global_control::max_allowed_parallelism, worker_count() + 1),
        arena_(static_cast<int>(worker_count()), 0) {}
  ~PrefetchPool() noexcept override {
    stop_->store(true);
    try {
      arena_.execute([this] { group_.wait(); });
    } catch (...) {
      // A listing task cannot throw past list_directory; nothing to keep.
    }
  }

  std::shared_ptr<PendingListing> request(const std::string& path) override {
    auto pending = std::make_shared<PendingListing>();
    arena_.execute([&] {
      group_.run([pending, path, follow = follow_links_, stop = stop_] {
        platform::DirListing listing;
        if (!stop->load(std::memory_order_relaxed)) listing = platform::list_directory(path, follow);
        pending->fulfil(std::move(listing));
      });
    });
    return pending;
  }

 private:
  bool follow_links_;
  std::shared_ptr<std::atomic<bool>> stop_;
  tbb::global_control allow_;
  tbb::task_arena arena_;
  tbb::task_group group_;
};

// Lists each directory only when the walk asks for it, on the walking thread.
class InlineLister final : public ListingSource {
 public:
  explicit InlineLister(bool follow_links) : follow_links_(follow_links) {}
  std::shared_ptr<PendingListing> request(const std::string& path) override {
    auto pending = std::make_shared<PendingListing>();
    pending->deferred_path = path;
    pending->follow_links = follow_links_;
    return pending;
  }

 private:
  bool follow_links_;
};

}  // namespace

unsigned worker_count() {
  const unsigned reported = platform::logical_cpu_count();
  if (reported == 0) return kWorkersWhenUnknown;
  return std::min(reported, kMaxWorkers);
}

ScanTree scan_walk_parallel(const ScanConfig& config, const ProgressSink& progress, const NodeLimits& limits) {
  const WalkStyle style{kOpParallelNext, "swarm: ", limits};
  PrefetchPool pool(config.follow_symlinks);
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
