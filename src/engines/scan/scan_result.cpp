#include "engines/scan/scan_result.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "engines/scan/walk_common.h"

namespace scan {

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

ErrorsSummary scan_errors_summary(std::span<const std::string> errors) {
  std::array<ClassTally, 4> tally{};
  // Newest first, so each class keeps its newest non-empty text.
  for (auto it = errors.rbegin(); it != errors.rend(); ++it) {
    auto& t = tally[static_cast<std::size_t>(classify(*it))];
    ++t.count;
    if (t.last.empty()) t.last = *it;
  }
  auto& perm = tally[static_cast<std::size_t>(ErrorClass::permission)];
  auto& time = tally[static_cast<std::size_t>(ErrorClass::timeout)];
  auto& io = tally[static_cast<std::size_t>(ErrorClass::io)];
  auto& other = tally[static_cast<std::size_t>(ErrorClass::other)];
  return ErrorsSummary{.permission_denied = perm.count,
                       .timeout = time.count,
                       .io_error = io.count,
                       .other = other.count,
                       .last_permission_denied = std::move(perm.last),
                       .last_timeout = std::move(time.last),
                       .last_io_error = std::move(io.last),
                       .last_other = std::move(other.last)};
}

std::string time_human(std::uint64_t scan_time_ms) {
  // fmt rounds the exact binary value, ties to even: 1125 ms gives "1.12s".
  return fmt::format("{:.2f}s", static_cast<double>(scan_time_ms) / 1000.0);
}

}  // namespace scan
