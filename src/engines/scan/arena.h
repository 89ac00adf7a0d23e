// Filling a node arena and turning it into a ScanTree. The arena belongs to
// the ArenaSink that fills it (arena_sink.h); these functions do no locking
// of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "engines/scan/activity.h"
#include "engines/scan/collectors.h"
#include "engines/scan/tree.h"
#include "engines/scan/walk_sink.h"

namespace scanner {

// Capacity reserved up front and node limits, from available memory A:
// reserve clamp(A/512, 50k, 1M); limit clamp(A/128, 500k, 20M) for the
// parallel back ends, clamp(A/512, 250k, 1M) plus an entry limit for the
// sequential one.
std::size_t arena_reserve_nodes();
std::uint64_t parallel_node_limit();
std::uint64_t sequential_node_limit();
inline constexpr std::uint64_t kSequentialEntryLimit = 1'500'000;

// Room reserved beyond the node limit for the folders the workers are
// adding when the limit is reached; a folder that would not fit is refused
// (ArenaSink::add_folder), so the arena never grows past its reservation.
inline constexpr std::uint64_t kLimitSlack = 4096;

// The limits that come from memory, taken once per walk; tests shrink them.
struct NodeLimits {
  std::size_t reserve = 0;
  std::uint64_t nodes = 0;
  std::uint64_t entries = UINT64_MAX;
};
NodeLimits parallel_limits();
NodeLimits sequential_limits();

// The name a root node gets: the last component of the path ("/home/ann/"
// gives "ann"), or the whole path when it has none ("/", "..").
std::string_view root_node_name(std::string_view root);

// Appends the root (a directory) and returns its index, 0.
std::uint32_t push_root_node(NodeArena& arena, std::string_view root);

// The most recent child linked under each parent, so linking stays O(1).
// Indexed by parent; grows with the arena. Discarded when the walk ends.
class LastChildMap {
 public:
  std::uint32_t exchange(std::uint32_t parent, std::uint32_t child);

 private:
  std::vector<std::uint32_t> last_;
};

// Links a node just appended as the last child of `parent`.
void link_child_node(NodeArena& arena, LastChildMap& last_children, std::uint32_t parent, std::uint32_t child);

// Appends a node with its name and links it; returns its index.
std::uint32_t append_child(NodeArena& arena, LastChildMap& last_children, std::uint32_t parent, std::string_view name,
                           std::uint8_t node_type, std::uint64_t size, std::uint64_t mtime);

// Appends every child of `parent` in one run, linked in the run's order, and
// returns the first one's index (the others follow it). `parent` must have
// no children yet: a back end that lists each directory once, in one go,
// needs no LastChildMap.
std::uint32_t append_children(NodeArena& arena, std::uint32_t parent, std::span<const ChildSpec> children);

// Rolls sizes and counts up into the directories (one pass from the end,
// relying on parents preceding children), takes the collectors' rows and
// returns the tree. Never fails; the arena must hold at least the root.
ScanTree finalize_tree(platform::MonotonicInstant start, NodeArena&& arena, std::shared_ptr<TopFilesList>& top_files,
                       std::shared_ptr<ExtensionCounters>& extensions, ScanStatus status,
                       const std::shared_ptr<ActivityRegistry>& activity);

}  // namespace scanner
