// Reading a finished scan's arena: the shared query rules (stale id, chunk
// size, full path) and the row builders of the chunk, children and search
// replies.
//
// The builders work on the arena their caller hands them, under the caller's
// hold of the `result` lock; they read the nodes in place and copy nothing
// but the rows they answer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/scan/scan_result.h"
#include "engines/scan/tree.h"
#include "state/app_state.h"

namespace scan {

inline constexpr std::string_view kStaleScanId = "Scan id is stale";
inline constexpr std::uint32_t kDefaultChunkSize = 10'000;
inline constexpr std::uint32_t kMinChunkSize = 500;
inline constexpr std::uint32_t kMaxChunkSize = 100'000;
// How far up a full path or an ancestor test climbs at most.
inline constexpr std::size_t kMaxPathDepth = 4'096;
inline constexpr std::uint64_t kDefaultSearchLimit = 50;
inline constexpr std::uint64_t kMaxSearchLimit = 300;
// The tree's name filter asks for as many hits as its list shows rows.
inline constexpr std::uint64_t kMaxTreeSearchLimit = 5'000;

// True when a given id names another scan than the current one. Reads the
// id atomically; takes no lock.
bool scan_id_is_stale(const state::AppState& app, std::optional<std::uint64_t> scan_id);

// 10,000, or a non-negative integer "chunk_size" of a settings object
// clamped to 500..100,000.
std::uint32_t chunk_size_from_settings(const std::optional<nlohmann::json>& settings);

// ceil(nodes / chunk_size).
std::uint32_t total_chunks(std::size_t node_count, std::uint32_t chunk_size);

// The result's root path joined with the names from below the root down to the node
// (at most 4,096 of them) with "/"; the root path itself for the root or an
// index out of range.
std::string node_full_path(const ScanResult& result, std::uint32_t index);

// NodeRow text appended to `out`: the keys in byte order, written directly
// rather than through a JSON value, because chunk and child replies run to
// 100,000 rows while they hold the result lock on the window's thread.
void append_node_row(std::string& out, const ScanResult& result, std::uint32_t arena_index, std::uint32_t chunk_id);

// How a chunk's rows are written: NodeRow objects, or columns: "nodes"
// holds one array per field named by kRowColumnFields, in that order, each
// with one value per node. Columns leave out "arena_index" and "chunk_id"
// (start_index + position, and the chunk's own number) and every key, which
// makes a chunk about a third of the text, and the page parses ten arrays
// instead of ten thousand objects: it loads a whole million-node scan
// through the web view's message channel, whose cost grows with every byte.
enum class RowForm { objects, columns };
inline constexpr std::string_view kRowColumnFields =
    R"(["depth","dir_count","file_count","first_child","mtime","name","next_sibling","node_type","parent","size"])";

// Appends the ChunkEnvelope text of chunk `chunk_index` to `out`; false
// (and nothing appended) when it is not below the number of chunks. With
// columns the envelope also names the fields under "fields". Callers
// append into the reply's own buffer: at 2 MB a chunk, each extra copy of
// the text costs more than building it.
bool append_chunk_envelope(std::string& out, const ScanResult& result, std::uint32_t chunk_index,
                           std::uint32_t chunk_size, RowForm form = RowForm::objects);

// Appends the array text of the node's direct children along its child
// list; "[]" for an index out of range or a node without children.
void append_children_rows(std::string& out, const ScanResult& result, std::uint32_t index, std::uint32_t chunk_size);

// One page of a node's direct children in the order a list shows them:
// sorted by `sort_by` ("size", "name", "files", "dirs" or "date"; anything
// else keeps the link order), ties in link order, then rows offset ..
// offset + limit - 1. Appends {"offset":..,"rows":[..],"total":..} where
// total counts every child, so a list can say how many it does not show.
struct ChildrenPage {
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  std::string sort_by;
  bool descending = true;
};
void append_children_page(std::string& out, const ScanResult& result, std::uint32_t index, std::uint32_t chunk_size,
                          const ChildrenPage& page);

// Search in the stored form: `query` already trimmed and lower-cased, not
// empty. Prefix hits in arena order, then the other substring hits, at most
// `limit` rows; the root is never a hit. With `with_ancestors` each row also
// holds "ancestors": the arena indices from the root down to its parent, so
// the tree can keep every folder on the way to a hit it has not loaded.
nlohmann::json search_rows(const ScanResult& result, std::string_view query, std::uint64_t limit,
                           bool with_ancestors = false);

}  // namespace scan
