// Running one PowerShell script through "powershell.exe", found by name on
// PATH. Blocking-pool jobs only: both wait for the program without time-out.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/process.h"

namespace apps {

inline constexpr std::string_view kPowerShell = "powershell.exe";

// Trimmed standard output on exit code 0. Otherwise the first non-blank line
// of standard error, trimmed, or "PowerShell exit code {code}"; a start
// failure gives "PowerShell failed to start: {os error text}".
std::expected<std::string, std::string> run_powershell_script(const platform::ProcessRunner& run,
                                                              const std::string& script);

// Standard output, untrimmed, on exit code 0; none otherwise or when it cannot start.
std::optional<std::string> run_powershell(const platform::ProcessRunner& run, const std::string& script);

}  // namespace apps
