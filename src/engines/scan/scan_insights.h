// The insights of a finished scan: its largest folders that do not lie inside
// one another, how its files divide by age, and its old files.
//
// Runs once per scan on the scan session's thread, before the result is
// published, so it reads the arena without a lock.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engines/scan/scan_result.h"

namespace scan {

inline constexpr std::size_t kTopDirsLimit = 8;

// `now_unix` is the clock in whole seconds, read once by the caller.
// Reads the result's nodes, names and root path; its `insights` is not read.
ScanInsights scan_insights(const ScanResult& result, std::uint64_t now_unix);

// Share of `total` in percent with one decimal (a half away from zero); 0
// when `total` is 0.
double percent_of(std::uint64_t part, std::uint64_t total);

}  // namespace scan
