/*
 * Turns volume entries into display rows, deriving the used bytes and the whole percentage from
 * total and available.
 */
#include "engines/drives/volumes.h"

#include <cmath>
#include <limits>

namespace drives {

std::uint64_t percent_full(std::uint64_t used, std::uint64_t total) {
  if (total == 0) return 0;
  double pct = std::round(static_cast<double>(used) / static_cast<double>(total) * 100.0);
  if (!(pct > 0)) return 0;
  // As a double the maximum rounds up to 2^64, so this catches each value the cast below could not
  // hold.
  if (pct >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pct);
}

VolumeRow volume_row(const platform::VolumeEntry& entry) {
  VolumeRow row;
  row.path = entry.path;
  row.name = entry.label.empty() ? entry.path : entry.label;
  row.total = entry.total;
  row.available = entry.available;
  // Unsigned subtraction would wrap to a huge number if available exceeded total.
  row.used = entry.available > entry.total ? 0 : entry.total - entry.available;
  row.percent_full = percent_full(row.used, row.total);
  return row;
}

std::vector<VolumeRow> volume_rows(const std::vector<platform::VolumeEntry>& entries) {
  std::vector<VolumeRow> rows;
  rows.reserve(entries.size());
  for (const auto& e : entries) rows.push_back(volume_row(e));
  return rows;
}

}  // namespace drives
