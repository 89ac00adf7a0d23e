#include "engines/scan/arena_sink.h"

#include <algorithm>
#include <stdexcept>

#include "platform/memory.h"
#include "engines/scan/walk_common.h"

namespace scanner {

ArenaSink::ArenaSink(const ScanConfig& config, const NodeLimits& limits, unsigned lanes)
    : start_(platform::monotonic_now()), top_files_limit_(config.top_files_limit), node_limit_(limits.nodes),
      node_room_(std::max<std::uint64_t>(limits.reserve, limits.nodes + kLimitSlack)), activity_(config.activity),
      lanes_(std::max(lanes, 1u)) {
  arena_.nodes.reserve(limits.reserve);
}

std::uint32_t ArenaSink::root(std::string_view root_path) {
  const std::uint32_t root = push_root_node(arena_, root_path);
  node_count_.store(arena_.nodes.size(), std::memory_order_relaxed);
  node_base_ = arena_.nodes.data();
  node_capacity_ = arena_.nodes.capacity();
  populate_ahead(arena_.nodes.size());
  return root;
}

// A file of nonzero size counts towards its extension, and becomes a
// candidate for the largest files; most are turned away before their path is
// built.
void ArenaSink::collect(Lane& lane, std::string_view dir_path, const ChildSpec& child) {
  if (child.node_type != kNodeFile || child.size == 0) return;
  add_extension_private(lane.extensions, child.name, child.size);
  if (top_->might_admit(child.size, top_files_limit_)) {
    join_path(lane.path, dir_path, child.name);
    top_->offer(lane.path, child.size, top_files_limit_);
  }
}

std::uint32_t ArenaSink::add_folder(unsigned lane, std::uint32_t parent, std::string_view dir_path,
                                    std::span<const ChildSpec> children) {
  if (lane >= lanes_.size()) throw std::out_of_range("walk sink lane");
  Lane& mine = lanes_[lane];
  for (const ChildSpec& child : children) collect(mine, dir_path, child);
  std::uint32_t first = 0;
  std::size_t filled = 0;
  bool moved = false;
  {
    std::lock_guard hold(arena_lock_);
    // Every worker may be adding a folder when the limit is reached, and a
    // folder may be larger than the slack: one that would pass the room is
    // left out whole, so the reserved array is never moved.
    if (arena_.nodes.size() + children.size() > node_room_) {
      refused_.store(true, std::memory_order_relaxed);
      return kNoNode;
    }
    first = append_children(arena_, parent, children);
    filled = arena_.nodes.size();
    moved = arena_.nodes.data() != node_base_;
    node_count_.store(filled, std::memory_order_relaxed);
  }
  if (!moved) populate_ahead(filled);
  return first;
}

std::uint32_t ArenaSink::add_item(std::uint32_t parent, std::string_view dir_path, const ChildSpec& child) {
  collect(lanes_[0], dir_path, child);
  const std::uint32_t node =
      append_child(arena_, last_children_, parent, child.name, child.node_type, child.size, child.mtime);
  node_count_.store(arena_.nodes.size(), std::memory_order_relaxed);
  return node;
}

void ArenaSink::populate_ahead(std::size_t filled) {
  // A small scan makes little room ahead; a large one up to 4 MiB.
  const std::size_t ahead = std::clamp<std::size_t>(filled / 8, 8192, 65536);
  if (populated_.load(std::memory_order_relaxed) >= std::min(node_capacity_, filled + ahead / 2)) return;
  if (populating_.test_and_set(std::memory_order_acquire)) return;
  const std::size_t from = std::max(populated_.load(std::memory_order_relaxed), filled);
  const std::size_t to = std::min(node_capacity_, filled + ahead);
  if (to > from) {
    platform::populate_for_write(node_base_ + from, (to - from) * sizeof(TreeNode));
    populated_.store(to, std::memory_order_relaxed);
  }
  populating_.clear(std::memory_order_release);
}

ScanTree ArenaSink::finish(ScanStatus status) {
  auto extensions = std::make_shared<ExtensionCounters>();
  for (Lane& lane : lanes_) {
    extensions->merge(lane.extensions);
    lane.extensions.clear();
  }
  return finalize_tree(start_, std::move(arena_), top_, extensions, status, activity_);
}

}  // namespace scanner
