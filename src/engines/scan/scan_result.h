// The stored result of a finished scan, its insights and the summary of its
// error lines. The commands write what the page reads of them (cmds/scan_json).
//
// Everything here is pure: it reads its inputs, builds a new value and takes
// no lock, so the scan session can call it on its own thread and the queries
// under the `result` lock.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/size_text.h"
#include "engines/scan/tree.h"

namespace scan {

// A folder among the largest ones that do not lie inside one another.
struct FolderShare {
  std::uint32_t idx = 0;
  std::string name;
  std::string path;
  std::uint64_t size = 0;
  std::string size_human;
  double pct = 0.0;
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
};

// The files of one age bucket ("lt_1m", "1m_6m", "6m_12m", "gt_1y", "unknown").
struct AgeShare {
  std::string_view key;
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  double pct = 0.0;
};

struct OldFiles {
  std::uint64_t count = 0;
  std::uint64_t size = 0;
  double pct = 0.0;
};

struct ScanInsights {
  std::uint64_t total_size = 0;
  std::vector<FolderShare> top_dirs;  // largest first
  std::vector<AgeShare> ages;         // the buckets holding a file, in bucket order
  OldFiles old_files;                 // the "gt_1y" bucket
};

// The error lines counted by class, with the newest non-empty text of each.
struct ErrorsSummary {
  std::uint64_t permission_denied = 0;
  std::uint64_t timeout = 0;
  std::uint64_t io_error = 0;
  std::uint64_t other = 0;
  std::string last_permission_denied;
  std::string last_timeout;
  std::string last_io_error;
  std::string last_other;
};

// One finished scan. Built once by the scan monitor from the walk's tree and
// never changed afterwards; the scan session holds at most one.
struct ScanResult {
  scanner::NodeVector nodes;                   // the arena, root at index 0
  scanner::NamePool names;                     // the text of every node's name
  std::vector<scanner::TopFile> top_files;     // largest first, at most 100
  std::vector<scanner::ExtensionStat> file_types;
  std::uint64_t total_files = 0;
  std::uint64_t total_dirs = 0;
  std::uint64_t total_size = 0;
  std::vector<std::string> errors;             // the walk's diagnostics lines, oldest first
  std::string root_path;                       // the folder walked, as the system resolved it
  std::optional<ScanInsights> insights;        // scan_insights of nodes and root_path
  std::uint64_t scan_time_ms = 0;
  scanner::ScanStatus scan_status = scanner::ScanStatus::completed;

  std::string_view name_of(std::uint32_t index) const { return names.view(nodes[index].name); }
};

// Counts error texts by class (permission, time-out, input/output, other) and
// keeps the newest non-empty text of each class.
ErrorsSummary scan_errors_summary(std::span<const std::string> errors);

// Seconds with two decimals and "s": 1234 ms gives "1.23s".
std::string time_human(std::uint64_t scan_time_ms);

}  // namespace scan
