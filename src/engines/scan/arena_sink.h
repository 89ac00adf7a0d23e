// The sink every walker builds into: the node arena and its name pool, the
// largest-files list and the per-extension counts, the node limit, and the
// roll-up that turns all of it into the ScanTree a back end returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "engines/scan/activity.h"
#include "engines/scan/arena.h"
#include "engines/scan/collectors.h"
#include "engines/scan/tree.h"
#include "engines/scan/walk_sink.h"

namespace scanner {

// Threads: add_folder from up to `lanes` threads at once (one lane each);
// add_item from one thread only; root and finish on the thread that owns
// the walk. Every file of nonzero size goes to the collectors: its extension
// is counted in the caller's lane, with no lock, and it is offered to the
// largest-files list under the path dir_path + "/" + name. The scan time
// runs from the sink's construction.
class ArenaSink final : public WalkSink {
 public:
  // Reserves limits.reserve nodes; full() once more than limits.nodes are
  // held. The arena never grows past its room, the larger of limits.reserve
  // and limits.nodes + kLimitSlack: a folder that would pass it is refused
  // whole (add_folder gives kNoNode) and the sink is full() from then on.
  // `config` gives the largest-files limit and the activity registry the
  // roll-up reports to; it is read here only.
  ArenaSink(const ScanConfig& config, const NodeLimits& limits, unsigned lanes);
  ArenaSink(const ArenaSink&) = delete;
  ArenaSink& operator=(const ArenaSink&) = delete;

  std::uint32_t root(std::string_view root_path) override;
  // Counts the files into the lane outside any lock, then appends the run
  // under the arena's lock (taken once per folder), then makes the arena's
  // pages ahead of the fill point, again outside the lock.
  std::uint32_t add_folder(unsigned lane, std::uint32_t parent, std::string_view dir_path,
                           std::span<const ChildSpec> children) override;
  std::uint32_t add_item(std::uint32_t parent, std::string_view dir_path, const ChildSpec& child) override;
  bool full() const override {
    return refused_.load(std::memory_order_relaxed) || node_count_.load(std::memory_order_relaxed) > node_limit_;
  }
  ScanTree finish(ScanStatus status) override;

 private:
  // Per-thread scratch, each on its own cache line so lanes never share one.
  struct alignas(64) Lane {
    ExtensionMap extensions;
    std::string path;
  };

  void collect(Lane& lane, std::string_view dir_path, const ChildSpec& child);
  void populate_ahead(std::size_t filled);

  // Set before any add and only read afterwards, by every thread.
  const platform::MonotonicInstant start_;
  const std::uint64_t top_files_limit_;
  const std::uint64_t node_limit_;
  const std::size_t node_room_;  // the most nodes the arena may hold
  const std::shared_ptr<ActivityRegistry> activity_;
  std::vector<Lane> lanes_;
  std::shared_ptr<TopFilesList> top_ = std::make_shared<TopFilesList>();
  // The arena's nodes are reserved up front. Their pages are made ahead of
  // the fill point, outside the lock, by one thread at a time: a first write
  // to a fresh page under the arena's lock would stop for the fault with
  // every other thread queued. A folder large enough to move the nodes past
  // the reservation ends it.
  TreeNode* node_base_ = nullptr;
  std::size_t node_capacity_ = 0;

  // Written by every folder's append: kept off the cache lines above, which
  // every file reads.
  alignas(64) std::mutex arena_lock_;  // guards the arena in add_folder; never held with another lock
  NodeArena arena_;
  std::atomic<std::size_t> node_count_{0};  // the arena's size after the last append
  std::atomic<bool> refused_{false};         // a folder did not fit in the room
  LastChildMap last_children_;              // add_item's links

  alignas(64) std::atomic<std::size_t> populated_{0};  // nodes from node_base_ whose pages are made
  std::atomic_flag populating_;
};

}  // namespace scanner
