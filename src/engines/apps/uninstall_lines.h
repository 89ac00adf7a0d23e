// Uninstaller command lines as the registry stores them: made silent by the
// installer family found in the uninstaller file, split into program and
// arguments, and run as the user ("cmd.exe" "/C" line) or elevated through
// a PowerShell Start-Process script. Blocking-pool jobs only.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/process.h"

namespace apps {

inline constexpr std::string_view kCmd = "cmd.exe";

// Success exit codes of uninstallers and installers: done, done and
// restarting, done and a restart needed.
bool is_success_exit_code(std::int32_t code);

// The line unchanged when it already holds a silent switch as a whole word
// ("/s", "-q", "/quiet", "/silent", "--silent", "/verysilent", ASCII case
// ignored), when it cannot be split, or when the program is not a readable
// regular file of a known family; else the line with that family's switch
// appended (Nullsoft " /S", Inno Setup " /VERYSILENT /SUPPRESSMSGBOXES
// /NORESTART", install4j " -q").
std::string silent_uninstall_command(const std::string& line);

struct SplitLine {
  std::string program;
  std::string arguments;
};

// Program (a leading quoted part, else the first word) and the trimmed rest;
// none for a blank line or an unclosed opening quote.
std::optional<SplitLine> split_command_line(const std::string& line);

// Runs "cmd.exe" "/C {silent line}" and waits. Failure texts:
// "Failed to execute uninstaller: {os error text}", "Uninstaller exited with code {n}".
std::expected<void, std::string> launch_uninstaller(const platform::ProcessRunner& run, const std::string& line);

// The Start-Process -Verb RunAs script for a silent line, or a failure text:
// "Could not parse the uninstall command.", "Uninstaller not found: {program}".
std::expected<std::string, std::string> elevated_uninstall_script(const std::string& line);

// Runs that script through PowerShell and waits; its failure texts pass on.
std::expected<void, std::string> run_uninstall_elevated(const platform::ProcessRunner& run, const std::string& line);

// Reads at most `limit` bytes of `path` (never more than
// platform::kMaxWholeFileBytes), and only when what it opens is a regular
// file (a FIFO or device never blocks the job); none when it cannot be read.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit);

}  // namespace apps
