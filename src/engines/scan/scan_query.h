// Reading a finished scan's arena: the shared query rules (chunk size,
// full path) and the row choices of the chunk, children and search replies,
// as arena indices; the commands write the rows (cmds/scan_json).
//
// Each works on the arena its caller hands it, under the caller's hold of
// the `result` lock, and reads the nodes in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/scan/scan_result.h"
#include "engines/scan/tree.h"

namespace scan {

inline constexpr std::uint32_t kDefaultChunkSize = 10'000;
inline constexpr std::uint32_t kMinChunkSize = 500;
inline constexpr std::uint32_t kMaxChunkSize = 100'000;
// How far up a full path or an ancestor test climbs at most.
inline constexpr std::size_t kMaxPathDepth = 4'096;
inline constexpr std::uint64_t kDefaultSearchLimit = 50;
inline constexpr std::uint64_t kMaxSearchLimit = 300;
// The tree's name filter asks for as many hits as its list shows rows.
inline constexpr std::uint64_t kMaxTreeSearchLimit = 5'000;

// ceil(nodes / chunk_size).
std::uint32_t total_chunks(std::size_t node_count, std::uint32_t chunk_size);

// The result's root path joined with the names from below the root down to the node
// (at most 4,096 of them) with "/"; the root path itself for the root or an
// index out of range.
std::string node_full_path(const ScanResult& result, std::uint32_t index);

// The nodes [start, end) of chunk `chunk_index` and the number of chunks;
// none when the index is not below the number of chunks.
struct ChunkRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t chunks = 0;
};
std::optional<ChunkRange> chunk_range(const ScanResult& result, std::uint32_t chunk_index, std::uint32_t chunk_size);

// The node's direct children along its child list; none for an index out of
// range. No node has more children than the arena has nodes, which also
// bounds a damaged sibling chain.
std::vector<std::uint32_t> child_indices(const ScanResult& result, std::uint32_t index);

// One page of a node's direct children in the order a list shows them:
// sorted by `sort_by` ("size", "name", "files", "dirs" or "date"; anything
// else keeps the link order), ties in link order, then rows offset ..
// offset + limit - 1. `total` counts every child, so a list can say how many
// it does not show; `offset` is the one asked for, cut to that count.
struct ChildrenPage {
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  std::string sort_by;
  bool descending = true;
};
struct ChildrenRows {
  std::uint64_t offset = 0;
  std::vector<std::uint32_t> rows;
  std::uint64_t total = 0;
};
ChildrenRows children_page(const ScanResult& result, std::uint32_t index, const ChildrenPage& page);

// Search in the stored form: `query` already trimmed and lower-cased, not
// empty. Prefix hits in arena order, then the other substring hits, at most
// `limit` of them; the root is never a hit.
std::vector<std::uint32_t> search_hits(const ScanResult& result, std::string_view query, std::uint64_t limit);

// The arena indices from the root down to the node's parent (at most
// kMaxPathDepth), so the tree can keep every folder on the way to a hit it
// has not loaded.
std::vector<std::uint64_t> ancestors_of(const ScanResult& result, std::uint32_t index);

}  // namespace scan
