#include "core/size_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

namespace core {

namespace {

constexpr std::array<std::string_view, 6> kUnits{"B", "KB", "MB", "GB", "TB", "PB"};

}  // namespace

std::string format_size_human(std::uint64_t bytes) {
  if (bytes == 0) return "0 B";
  const auto exponent = static_cast<std::uint64_t>(std::floor(std::log2(static_cast<double>(bytes)) / 10.0));
  if (exponent == 0) return fmt::format("{} {}", bytes, kUnits[0]);
  const std::size_t unit = std::min<std::uint64_t>(exponent, kUnits.size() - 1);
  const double value = static_cast<double>(bytes) / std::ldexp(1.0, static_cast<int>(10 * unit));
  // Round half to even on the exact binary value, as fixed two-decimal
  // formatting of a double does.
  return fmt::format("{:.2f} {}", value, kUnits[unit]);
}

}  // namespace core
