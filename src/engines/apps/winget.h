// Upgrades through the system package manager "winget", found by name on
// PATH. Its listing is a text table read by column position, never by the
// header's words, so any language of its output parses. Blocking-pool jobs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace apps {

inline constexpr std::string_view kWinget = "winget";

struct AppUpdateRow {
  std::string name;
  std::string id;
  std::string version;
  std::string available;
  std::string source;
};

struct AppUpdateCheck {
  bool supported = false;
  std::vector<AppUpdateRow> updates;
  std::optional<std::string> error;  // only when not supported
};

struct AppUpdateResult {
  bool success = false;
  std::optional<std::string> output;
  std::optional<std::int32_t> code;
  std::optional<std::string> error;
};

// The rows of a listing's standard output and error (the check without the run).
AppUpdateCheck parse_upgrade_listing(const std::string& out, const std::string& err);

// Column starts of a header line, in characters: position 0 when not a space,
// later positions that are not a space after at least two spaces.
std::vector<std::size_t> table_column_starts(const std::u32string& header);

// One column's trimmed text; "" when the line ends at or before its start.
std::string table_column_text(const std::u32string& line, const std::vector<std::size_t>& starts, std::size_t index);

// "winget list --upgrade-available ..." and its rows. Not startable:
// {"supported": false, "error": "winget is not available: {os error text}"}.
AppUpdateCheck winget_list_upgrades(const platform::ProcessRunner& run);

// True when `id` may be passed to the package manager: [A-Za-z0-9][A-Za-z0-9._+-]{0,127};
// and `source` (trimmed) is empty or [A-Za-z0-9._-]{1,64}.
bool valid_update_target(const std::string& id, const std::string& source);

// "winget upgrade --id {id} --exact ..." ["--source" {trimmed source}].
AppUpdateResult winget_upgrade(const platform::ProcessRunner& run, const std::string& id, const std::string& source);

}  // namespace apps
