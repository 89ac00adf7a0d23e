// What the page reads of a finished scan, written from the engine's values:
// the statistics object, the result JSON, the error summary, the insights and
// the rows of the chunk, children and search replies.
//
// Everything here is pure: it reads its inputs and takes no lock, so the scan
// session's listener can call it on the scan thread and the queries under
// the `result` lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engines/scan/scan_query.h"
#include "engines/scan/scan_result.h"

namespace cmds {

// 10,000, or a non-negative integer "chunk_size" of a settings object
// clamped to 500..100,000.
std::uint32_t chunk_size_from_settings(const std::optional<nlohmann::json>& settings);

// {"io_error", "last_io_error", "last_other", "last_permission_denied",
// "last_timeout", "other", "permission_denied", "timeout"}.
nlohmann::json errors_summary_json(const scan::ErrorsSummary& summary);

// "completed", "cancelled", "timed_out" or "limit_reached".
nlohmann::json termination_json(scanner::ScanStatus status);

nlohmann::json top_files_json(std::span<const scanner::TopFile> files);
nlohmann::json extension_stats_json(std::span<const scanner::ExtensionStat> stats);

// {"ages", "old_files", "top_dirs", "total_size"}.
nlohmann::json insights_json(const scan::ScanInsights& insights);

// The statistics object: "stats" of the result JSON and the data of get_stats.
nlohmann::json scan_stats_json(const scan::ScanResult& result);

// The result JSON; `settings` may carry "chunk_size" for "total_chunks".
// Holds no node row, so its size does not grow with the arena.
nlohmann::json scan_result_json(const scan::ScanResult& result, std::uint64_t scan_id,
                                const std::optional<nlohmann::json>& settings);

// NodeRow text appended to `out`: the keys in byte order, written directly
// rather than through a JSON value, because chunk and child replies run to
// 100,000 rows while they hold the result lock on the window's thread.
void append_node_row(std::string& out, const scan::ScanResult& result, std::uint32_t arena_index,
                     std::uint32_t chunk_id);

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
bool append_chunk_envelope(std::string& out, const scan::ScanResult& result, std::uint32_t chunk_index,
                           std::uint32_t chunk_size, RowForm form = RowForm::objects);

// Appends the array text of the node's direct children along its child
// list; "[]" for an index out of range or a node without children.
void append_children_rows(std::string& out, const scan::ScanResult& result, std::uint32_t index,
                          std::uint32_t chunk_size);

// Appends {"offset":..,"rows":[..],"total":..} of scan::children_page.
void append_children_page(std::string& out, const scan::ScanResult& result, std::uint32_t index,
                          std::uint32_t chunk_size, const scan::ChildrenPage& page);

// The rows of scan::search_hits: {"dirs", "files", "idx", "is_dir", "name",
// "path", "size", "size_human"}, and with `with_ancestors` "ancestors" too.
nlohmann::json search_rows(const scan::ScanResult& result, std::string_view query, std::uint64_t limit,
                           bool with_ancestors = false);

}  // namespace cmds
