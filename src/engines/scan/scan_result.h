// The stored result of a finished scan and the JSON the page reads of it as a
// whole: the statistics object, the result JSON and the error summary.
//
// Everything here is pure: it reads its inputs, builds a new JSON value and
// takes no lock, so the scan monitor can call it on its own thread and the
// queries under the `result` lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/size_text.h"
#include "engines/scan/tree.h"

namespace scan {

// One finished scan. Built once by the scan monitor from the walk's tree and
// never changed afterwards; AppState::result holds at most one.
struct ScanResult {
  std::vector<scanner::TreeNode> nodes;        // the arena, root at index 0
  scanner::NamePool names;                     // the text of every node's name
  std::vector<scanner::TopFile> top_files;     // largest first, at most 100
  std::vector<scanner::ExtensionStat> file_types;
  std::uint64_t total_files = 0;
  std::uint64_t total_dirs = 0;
  std::uint64_t total_size = 0;
  std::vector<std::string> errors;             // the walk's diagnostics lines, oldest first
  std::string root_path;                       // as the scan was started with it
  nlohmann::json insights;                     // scan_insights of nodes and root_path
  std::uint64_t scan_time_ms = 0;
  scanner::ScanStatus scan_status = scanner::ScanStatus::completed;

  std::string_view name_of(std::uint32_t index) const { return names.view(nodes[index].name); }
};

// Counts error texts by class (permission, time-out, input/output, other) and
// keeps the newest non-empty text of each class.
nlohmann::json scan_errors_summary(std::span<const std::string> errors);

// "completed", "cancelled", "timed_out" or "limit_reached".
nlohmann::json termination_to_json(scanner::ScanStatus status);

nlohmann::json top_files_to_json(std::span<const scanner::TopFile> files);
nlohmann::json extension_stats_to_json(std::span<const scanner::ExtensionStat> stats);

// Seconds with two decimals and "s": 1234 ms gives "1.23s".
std::string time_human(std::uint64_t scan_time_ms);

// The statistics object: "stats" of the result JSON and the data of get_stats.
nlohmann::json scan_stats_to_json(const ScanResult& result);

// The result JSON; `settings` may carry "chunk_size" for "total_chunks".
// Holds no node row, so its size does not grow with the arena.
nlohmann::json scan_result_to_json(const ScanResult& result, std::uint64_t scan_id,
                                   const std::optional<nlohmann::json>& settings);

}  // namespace scan
