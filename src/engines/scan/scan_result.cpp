#include "engines/scan/scan_result.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "engines/scan/scan_query.h"
#include "engines/scan/walk_common.h"

namespace scan {

using nlohmann::json;

namespace {

enum class ErrorClass { permission, timeout, io, other };

// Codes that mean the data could not be reached rather than that it was refused.
constexpr std::array<int, 7> kIoCodes{EIO, ENXIO, ENOTDIR, ENAMETOOLONG, ELOOP, ESTALE, EREMOTEIO};

// The code of a line ending in "(os error N)", as every OS failure is written.
std::optional<int> os_error_code(std::string_view text) {
  constexpr std::string_view kOpen = "(os error ";
  if (!text.ends_with(')')) return std::nullopt;
  const std::size_t at = text.rfind(kOpen);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view digits = text.substr(at + kOpen.size(), text.size() - 1 - at - kOpen.size());
  int code = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return code;
}

// First matching rule wins: a time-out line that also names a denied access
// is a time-out, and a denied access inside a back end's line is a
// permission error, not an input/output one.
ErrorClass classify(std::string_view text) {
  if (text.starts_with("TIMEOUT:") || text.starts_with("timeout")) return ErrorClass::timeout;
  if (text.starts_with("Access denied:")) return ErrorClass::permission;
  const std::optional<int> code = os_error_code(text);
  if ((code && (*code == EACCES || *code == EPERM)) || text.find("Permission denied") != std::string_view::npos)
    return ErrorClass::permission;
  for (auto prefix : scanner::kErrorLinePrefixes)
    if (text.starts_with(prefix)) return ErrorClass::io;
  if (code && std::ranges::find(kIoCodes, *code) != kIoCodes.end()) return ErrorClass::io;
  return ErrorClass::other;
}

struct ClassTally {
  std::uint64_t count = 0;
  std::string last;
};

}  // namespace

json scan_errors_summary(std::span<const std::string> errors) {
  std::array<ClassTally, 4> tally{};
  // Newest first, so each class keeps its newest non-empty text.
  for (auto it = errors.rbegin(); it != errors.rend(); ++it) {
    auto& t = tally[static_cast<std::size_t>(classify(*it))];
    ++t.count;
    if (t.last.empty()) t.last = *it;
  }
  const auto& perm = tally[static_cast<std::size_t>(ErrorClass::permission)];
  const auto& time = tally[static_cast<std::size_t>(ErrorClass::timeout)];
  const auto& io = tally[static_cast<std::size_t>(ErrorClass::io)];
  const auto& other = tally[static_cast<std::size_t>(ErrorClass::other)];
  return json{{"permission_denied", perm.count}, {"timeout", time.count},       {"io_error", io.count},
              {"other", other.count},            {"last_permission_denied", perm.last},
              {"last_timeout", time.last},       {"last_io_error", io.last},    {"last_other", other.last}};
}

json termination_to_json(scanner::ScanStatus status) { return std::string(scanner::scan_status_text(status)); }

json top_files_to_json(std::span<const scanner::TopFile> files) {
  json rows = json::array();
  for (const auto& f : files) rows.push_back(json{{"path", f.path}, {"size", f.size}, {"size_human", f.size_human}});
  return rows;
}

json extension_stats_to_json(std::span<const scanner::ExtensionStat> stats) {
  json rows = json::array();
  for (const auto& s : stats)
    rows.push_back(json{{"extension", s.extension}, {"count", s.count}, {"total_size", s.total_size},
                        {"size_human", s.size_human}});
  return rows;
}

std::string time_human(std::uint64_t scan_time_ms) {
  // fmt rounds the exact binary value, ties to even: 1125 ms gives "1.12s".
  return fmt::format("{:.2f}s", static_cast<double>(scan_time_ms) / 1000.0);
}

json scan_stats_to_json(const ScanResult& result) {
  json stats = json::object();
  stats["total_files"] = result.total_files;
  stats["total_dirs"] = result.total_dirs;
  stats["total_size"] = result.total_size;
  stats["scan_time_ms"] = result.scan_time_ms;
  stats["top_files"] = top_files_to_json(result.top_files);
  stats["file_type_breakdown"] = extension_stats_to_json(result.file_types);
  stats["size_human"] = core::format_size_human(result.total_size);
  stats["time_human"] = time_human(result.scan_time_ms);
  stats["termination"] = termination_to_json(result.scan_status);
  stats["insights"] = result.insights;
  return stats;
}

json scan_result_to_json(const ScanResult& result, std::uint64_t scan_id, const std::optional<json>& settings) {
  std::uint32_t chunk_size = chunk_size_from_settings(settings);
  json root_info = json::object();
  root_info["root_index"] = std::uint32_t{0};
  root_info["total_nodes"] = static_cast<std::uint32_t>(result.nodes.size());
  root_info["total_chunks"] = total_chunks(result.nodes.size(), chunk_size);

  json out = json::object();
  out["stats"] = scan_stats_to_json(result);
  out["root_info"] = std::move(root_info);
  out["scan_id"] = scan_id;
  out["errors"] = result.errors;
  out["errors_summary"] = scan_errors_summary(result.errors);
  return out;
}

}  // namespace scan
