/*
 * Grows a scan's flat node array and turns it into the finished tree with its totals. The root
 * goes in first; children follow either singly, chained through a LastChildMap, or as one run per
 * parent. Both routes read the parent's node before appending, so a parent has a lower index than
 * its children. The roll-up depends on that order, and finalize_tree must run it before moving
 * nodes and names out of the arena.
 */
#include "engines/scan/arena.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/memory_reading.h"
#include "core/size_text.h"

namespace scanner {

namespace {

constexpr std::uint64_t kReserveDivisor = 512;
constexpr std::uint64_t kReserveMin = 50'000;
constexpr std::uint64_t kReserveMax = 1'000'000;
constexpr std::uint64_t kParallelDivisor = 128;
constexpr std::uint64_t kParallelMin = 500'000;
constexpr std::uint64_t kParallelMax = 20'000'000;
constexpr std::uint64_t kSequentialDivisor = 512;
constexpr std::uint64_t kSequentialMin = 250'000;
constexpr std::uint64_t kSequentialMax = 1'000'000;
// Refresh the watchdog's clock this often during a long roll-up.
constexpr std::uint32_t kRollupProgressStride = 1024;

}  // namespace

std::size_t arena_reserve_nodes() {
  return std::clamp(core::available_memory() / kReserveDivisor, kReserveMin, kReserveMax);
}
// An available_memory() of 1,073,741,824 gives 1,073,741,824 / 128 = 8,388,608 nodes, inside the
// bounds; 32,000,000 gives 250,000, raised to the floor of 500,000.
std::uint64_t parallel_node_limit() {
  return std::clamp(core::available_memory() / kParallelDivisor, kParallelMin, kParallelMax);
}
std::uint64_t sequential_node_limit() {
  return std::clamp(core::available_memory() / kSequentialDivisor, kSequentialMin, kSequentialMax);
}
// The arena reserves room for its whole node limit: growing a vector of
// millions of nodes past a smaller reservation would hold the old and the
// doubled copy at once, half again the tree's size at the peak. Pages not
// yet written cost address space only.
NodeLimits parallel_limits() {
  // Read once and used for both fields: available memory can change between calls, and a second
  // reading could leave the reservation short of the limit. A limit of 8,388,608 reserves
  // 8,392,704 nodes.
  const std::uint64_t limit = parallel_node_limit();
  return {std::max<std::size_t>(arena_reserve_nodes(), limit + kLimitSlack), limit, UINT64_MAX};
}
NodeLimits sequential_limits() {
  const std::uint64_t limit = sequential_node_limit();
  return {std::max<std::size_t>(arena_reserve_nodes(), limit + kLimitSlack), limit, kSequentialEntryLimit};
}

std::string_view root_node_name(std::string_view root) {
  std::string_view trimmed = root;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::size_t cut = trimmed.rfind('/');
  const std::string_view last = cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1);
  // Nothing follows the slash in "/", and ".." names no folder, so the path comes back as it was
  // given, trailing slashes included: "/srv/../" stays "/srv/../".
  if (last.empty() || last == "..") return root;
  return last;
}

std::uint32_t push_root_node(NodeArena& arena, std::string_view root) {
  TreeNode node;
  node.name = arena.names.add(root_node_name(root));
  // A directory counts itself, so after the roll-up a folder holding two empty folders has a
  // dir_count of 3.
  node.dir_count = 1;
  arena.nodes.push_back(node);
  return static_cast<std::uint32_t>(arena.nodes.size() - 1);
}

std::uint32_t LastChildMap::exchange(std::uint32_t parent, std::uint32_t child) {
  // Doubling keeps growth rare: parent 5 with 4 slots gives max(6, 8) = 8. New slots hold kNoNode,
  // which link_child_node reads as a parent without children.
  if (parent >= last_.size()) last_.resize(std::max<std::size_t>(parent + 1, last_.size() * 2), kNoNode);
  return std::exchange(last_[parent], child);
}

void link_child_node(NodeArena& arena, LastChildMap& last_children, std::uint32_t parent, std::uint32_t child) {
  const std::uint32_t previous = last_children.exchange(parent, child);
  if (previous == kNoNode) {
    arena.nodes[parent].first_child = child;
  } else {
    arena.nodes[previous].next_sibling = child;
  }
}

std::uint32_t append_child(NodeArena& arena, LastChildMap& last_children, std::uint32_t parent, std::string_view name,
                           std::uint8_t node_type, std::uint64_t size, std::uint64_t mtime) {
  TreeNode node;
  node.name = arena.names.add(name);
  node.parent = parent;
  node.depth = static_cast<std::uint16_t>(arena.nodes[parent].depth + 1);
  node.node_type = node_type;
  node.mtime = mtime;
  // A size passed for a directory is dropped; its total comes from the files rolled up into it.
  if (node_type == kNodeFile) {
    node.size = size;
    node.file_count = 1;
  } else {
    node.dir_count = 1;
  }
  arena.nodes.push_back(node);
  const auto index = static_cast<std::uint32_t>(arena.nodes.size() - 1);
  link_child_node(arena, last_children, parent, index);
  return index;
}

std::uint32_t append_children(NodeArena& arena, std::uint32_t parent, std::span<const ChildSpec> children) {
  const auto first = static_cast<std::uint32_t>(arena.nodes.size());
  // An empty folder gives the index the next node will take, not kNoNode, which Worker::build
  // treats as a refusal.
  if (children.empty()) return first;
  const auto depth = static_cast<std::uint16_t>(arena.nodes[parent].depth + 1);
  std::uint32_t next = first + 1;
  for (const ChildSpec& child : children) {
    TreeNode node;
    node.name = arena.names.add(child.name);
    node.parent = parent;
    node.depth = depth;
    node.node_type = child.node_type;
    node.mtime = child.mtime;
    if (child.node_type == kNodeFile) {
      node.size = child.size;
      node.file_count = 1;
    } else {
      node.dir_count = 1;
    }
    // Siblings sit side by side, so each link is the following index: three children starting at
    // 10 get 11, 12 and 13.
    node.next_sibling = next++;
    arena.nodes.push_back(node);
  }
  // The last link points past the run, at 13 in that case; left alone, it would chain to whatever
  // node is appended next.
  arena.nodes.back().next_sibling = kNoNode;
  arena.nodes[parent].first_child = first;
  return first;
}

namespace {

// Sizes and counts into every directory; returns {files, dirs}.
std::pair<std::uint64_t, std::uint64_t> roll_up(NodeVector& nodes, ActivityRegistry* activity) {
  std::uint64_t files = 0;
  std::uint64_t dirs = 1;
  // Going backwards, a directory has received everything below it before it is added to its own
  // parent. With root 0, folder 1 and a 100-byte file 2 inside it, step 2 adds 100 to node 1 and
  // step 1 passes that 100 to the root. The loop stops short of the root, hence dirs starting at
  // 1.
  for (std::size_t i = nodes.size(); i-- > 1;) {
    if (activity != nullptr && i % kRollupProgressStride == 0) activity->mark_progress();
    const TreeNode& node = nodes[i];
    if (node.node_type == kNodeFile) {
      ++files;
    } else {
      ++dirs;
    }
    if (node.parent == kNoNode) continue;
    TreeNode& parent = nodes[node.parent];
    parent.size += node.size;
    parent.file_count += node.file_count;
    parent.dir_count += node.dir_count;
  }
  return {files, dirs};
}

std::vector<ExtensionStat> extension_rows(const ExtensionMap& totals) {
  std::vector<ExtensionStat> rows;
  rows.reserve(totals.size());
  for (const auto& [key, row] : totals) {
    rows.push_back(ExtensionStat{key, row.count, row.bytes, core::format_size_human(row.bytes)});
  }
  std::ranges::sort(rows, [](const ExtensionStat& a, const ExtensionStat& b) { return a.total_size > b.total_size; });
  return rows;
}

}  // namespace

ScanTree finalize_tree(platform::MonotonicInstant start, NodeArena&& arena, std::shared_ptr<TopFilesList>& top_files,
                       std::shared_ptr<ExtensionCounters>& extensions, ScanStatus status,
                       const std::shared_ptr<ActivityRegistry>& activity) {
  ActivityGuard guard = begin_activity(activity, "", kOpFinalize);
  ScanTree tree;
  const auto [files, dirs] = roll_up(arena.nodes, activity.get());
  const auto now = platform::monotonic_now();
  // A clock reading before start would give a negative duration, which the cast to unsigned would
  // turn into a huge time.
  tree.scan_time_ms =
      now < start ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
  tree.total_size = arena.nodes.empty() ? 0 : arena.nodes[0].size;
  tree.total_files = files;
  tree.total_dirs = dirs;
  // Other threads of an abandoned walk may still hold the collectors: copy then.
  if (top_files) tree.top_files = top_files.use_count() == 1 ? top_files->take() : top_files->copy();
  if (extensions) tree.file_types = extension_rows(extensions.use_count() == 1 ? extensions->take() : extensions->copy());
  tree.nodes = std::move(arena.nodes);
  tree.names = std::move(arena.names);
  tree.scan_status = status;
  guard.end();
  return tree;
}

}  // namespace scanner
