#include "engines/trash/trash_info.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

#include <fmt/format.h>

#include "platform/key_file.h"
#include "platform/uri_text.h"

namespace trash {
namespace {

constexpr std::string_view kGroup = "Trash Info";

// A record that writes Path= or DeletionDate= twice counts by the first
// line: the format's own rule, which every trash reader follows. The
// key-file reader keeps the last, so the first is looked up in the text:
// the value of the first line of the record's group that begins with `key`
// and "=".
std::optional<std::string_view> first_value(std::string_view text, std::string_view key) {
  const std::string header_line = "[" + std::string(kGroup) + "]";
  const std::size_t header = text.starts_with(header_line) ? 0 : text.find("\n" + header_line);
  if (header == std::string_view::npos) return std::nullopt;
  std::string_view group = text.substr(header);
  group = group.substr(0, group.find("\n[", 1));
  const std::string line_start = "\n" + std::string(key) + "=";
  const std::size_t at = group.find(line_start);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view value = group.substr(at + line_start.size());
  value = value.substr(0, value.find('\n'));
  if (value.ends_with('\r')) value.remove_suffix(1);
  return value;
}

// The value of `key` in the record's group; none when it is missing.
std::optional<std::string> record_value(const platform::KeyFileGroup& group, std::string_view text,
                                        std::string_view key) {
  auto last = platform::key_file_value(group, key);
  if (!last) return std::nullopt;
  if (auto first = first_value(text, key)) return std::string(*first);
  return last;
}

// The proleptic Gregorian date `days` after 1970-01-01. The calendar repeats
// every 400 years (146097 days): whole cycles are counted apart, so a date
// past std::chrono::year's last year (32767) still comes out right.
struct CivilDate {
  std::uint64_t year = 0;
  unsigned month = 0, day = 0;
};

CivilDate civil_date(std::uint64_t days) {
  constexpr std::uint64_t kCycleDays = 146097, kCycleYears = 400;
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days % kCycleDays}}};
  return {days / kCycleDays * kCycleYears + static_cast<std::uint64_t>(static_cast<int>(ymd.year())),
          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())};
}

}  // namespace

TrashInfo parse_trash_info(std::string_view text, std::string_view top) {
  TrashInfo info;
  const auto groups = platform::read_key_file(text);
  if (!groups) return info;
  const auto group =
      std::find_if(groups->begin(), groups->end(), [](const platform::KeyFileGroup& g) { return g.name == kGroup; });
  if (group == groups->end()) return info;
  if (auto date = record_value(*group, text, "DeletionDate")) info.deletion_date = std::move(*date);
  const auto raw_path = record_value(*group, text, "Path");
  if (!raw_path || raw_path->empty()) return info;
  auto decoded = platform::uri_unescape(*raw_path);
  if (!decoded || decoded->find('\0') != std::string::npos) return info;
  if (decoded->front() == '/') {
    info.path = std::move(*decoded);
  } else if (!top.empty()) {
    std::string joined(top);
    if (!joined.ends_with('/')) joined += '/';
    info.path = joined + *decoded;
  }
  return info;
}

std::string utc_text(std::uint64_t seconds) {
  if (seconds == 0) return {};
  const CivilDate date = civil_date(seconds / 86400);
  const std::uint64_t rem = seconds % 86400;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", date.year, date.month, date.day, rem / 3600,
                     rem % 3600 / 60, rem % 60);
}

std::string deletion_date_utc(std::string_view local) {
  // Exactly "YYYY-MM-DDThh:mm:ss"; readers may meet a trailing zone or
  // fraction from other writers, which are not part of the format.
  if (local.size() < 19 || local[4] != '-' || local[7] != '-' || local[10] != 'T' || local[13] != ':' ||
      local[16] != ':')
    return {};
  int v[6] = {};
  const int at[6] = {0, 5, 8, 11, 14, 17}, len[6] = {4, 2, 2, 2, 2, 2};
  for (int k = 0; k < 6; ++k)
    for (int j = 0; j < len[k]; ++j) {
      char c = local[at[k] + j];
      if (c < '0' || c > '9') return {};
      v[k] = v[k] * 10 + (c - '0');
    }
  if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60) return {};
  std::tm tm{};
  tm.tm_year = v[0] - 1900;
  tm.tm_mon = v[1] - 1;
  tm.tm_mday = v[2];
  tm.tm_hour = v[3];
  tm.tm_min = v[4];
  tm.tm_sec = v[5];
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t <= 0) return {};
  return utc_text(static_cast<std::uint64_t>(t));
}

}  // namespace trash
