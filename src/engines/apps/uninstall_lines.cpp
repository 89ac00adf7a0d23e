/*
 * Turns a stored uninstall command into a silent one and runs it. The program file named by the
 * line is searched for installer marks, and the matching family's switch is appended; the result
 * then goes to cmd.exe or into an elevated PowerShell script. Both ways of running make the line
 * silent themselves, so a caller may pass one that already is: the switch is recognised and not
 * added twice.
 */
#include "engines/apps/uninstall_lines.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "core/script_text.h"
#include "core/text.h"
#include "engines/apps/powershell.h"
#include "platform/files.h"

namespace apps {
namespace {

// Compared with lower-cased words, so entries must be lower case. Each suffix in kFamilies
// contains one of these switches, which keeps a second pass from appending it again.
constexpr std::array<std::string_view, 6> kSilentSwitches = {"/s", "-q", "/quiet", "/silent", "--silent", "/verysilent"};

struct Family {
  std::array<std::string_view, 2> ascii;  // empty entries unused
  bool utf16;                             // the first form is also searched as UTF-16LE
  std::string_view suffix;
};

// Searched in this order, and the first mark found decides: a file holding marks of two families
// gets the switch of the earlier one.
constexpr std::array<Family, 3> kFamilies = {{
    {{"Nullsoft Install System", "NSIS"}, false, " /S"},
    {{"Inno Setup", ""}, true, " /VERYSILENT /SUPPRESSMSGBOXES /NORESTART"},
    {{"install4j", ""}, true, " -q"},
}};

// Correct for ASCII only: each character is followed by a zero byte, so "In" becomes 49 00 6E 00.
std::string utf16le_ascii(std::string_view s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

// Words split at Unicode white space (the trim helper decides what is blank).
bool has_silent_switch(const std::string& line) {
  std::string lower = text::ascii_lower(line);
  std::size_t i = 0;
  while (i < lower.size()) {
    std::string_view rest = std::string_view(lower).substr(i);
    std::string_view trimmed = text::trim_unicode_ws(rest);
    if (trimmed.empty()) break;
    // lower.size() - rest.size() is the old i; adding the number of blank bytes trimmed in front
    // moves i to the start of the word.
    i = lower.size() - rest.size() + (trimmed.data() - rest.data());
    std::size_t end = i;
    // A word ends where a trim of the remainder would drop something.
    while (end < lower.size()) {
      std::string_view tail = std::string_view(lower).substr(end);
      if (text::trim_unicode_ws(tail).data() != tail.data()) break;
      ++end;
    }
    std::string_view word = std::string_view(lower).substr(i, end - i);
    for (auto s : kSilentSwitches)
      if (word == s) return true;
    i = end;
  }
  return false;
}

}  // namespace

bool is_success_exit_code(std::int32_t code) { return code == 0 || code == 1641 || code == 3010; }

std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit) {
  auto bytes = platform::read_file_head(path, std::min(limit, platform::kMaxWholeFileBytes));
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<SplitLine> split_command_line(const std::string& line) {
  std::string_view t = text::trim_unicode_ws(line);
  if (t.empty()) return std::nullopt;
  if (t.front() == '"') {
    std::size_t close = t.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    return SplitLine{std::string(t.substr(1, close - 1)), std::string(text::trim_unicode_ws(t.substr(close + 1)))};
  }
  std::size_t end = 0;
  while (end < t.size()) {
    std::string_view tail = t.substr(end);
    if (text::trim_unicode_ws(tail).data() != tail.data()) break;
    ++end;
  }
  return SplitLine{std::string(t.substr(0, end)), std::string(text::trim_unicode_ws(t.substr(end)))};
}

std::string silent_uninstall_command(const std::string& line) {
  if (has_silent_switch(line)) return line;
  auto split = split_command_line(line);
  if (!split) return line;
  // SIZE_MAX sets no limit of its own; read_regular_file caps it at kMaxWholeFileBytes, so a mark
  // beyond that point is not seen.
  auto bytes = read_regular_file(split->program, SIZE_MAX);
  if (!bytes) return line;
  for (const auto& family : kFamilies) {
    for (std::size_t k = 0; k < family.ascii.size(); ++k) {
      if (family.ascii[k].empty()) continue;
      if (bytes->find(family.ascii[k]) != std::string::npos) return line + std::string(family.suffix);
      if (family.utf16 && bytes->find(utf16le_ascii(family.ascii[k])) != std::string::npos)
        return line + std::string(family.suffix);
    }
  }
  return line;
}

std::expected<void, std::string> launch_uninstaller(const platform::ProcessRunner& run, const std::string& line) {
  auto result = run(std::string(kCmd), {"/C", silent_uninstall_command(line)});
  if (!result) return std::unexpected(fmt::format("Failed to execute uninstaller: {}", result.error()));
  if (is_success_exit_code(result->code)) return {};
  return std::unexpected(fmt::format("Uninstaller exited with code {}", result->code));
}

std::expected<std::string, std::string> elevated_uninstall_script(const std::string& line) {
  auto split = split_command_line(silent_uninstall_command(line));
  if (!split) return std::unexpected(std::string("Could not parse the uninstall command."));
  std::error_code ec;
  // The error_code overload does not throw; a path that cannot be examined is reported as not
  // found too.
  if (!std::filesystem::is_regular_file(split->program, ec))
    return std::unexpected(fmt::format("Uninstaller not found: {}", split->program));
  std::string argument_part;
  // Start-Process rejects an empty -ArgumentList, so the parameter is left out when there are no
  // arguments.
  if (!split->arguments.empty())
    argument_part = fmt::format(" -ArgumentList '{}'", core::escape_ps_single_quotes(split->arguments));
  // run_powershell_script judges by the script's exit code alone, so the restart codes 3010 and
  // 1641 become 0 here.
  return fmt::format(
      "$p = Start-Process -FilePath '{}'{} -Verb RunAs -Wait -PassThru; if ($p.ExitCode -eq 0 -or $p.ExitCode -eq "
      "3010 -or $p.ExitCode -eq 1641) {{ exit 0 }}; exit $p.ExitCode",
      core::escape_ps_single_quotes(split->program), argument_part);
}

std::expected<void, std::string> run_uninstall_elevated(const platform::ProcessRunner& run, const std::string& line) {
  auto script = elevated_uninstall_script(line);
  if (!script) return std::unexpected(script.error());
  auto result = run_powershell_script(run, *script);
  if (!result) return std::unexpected(result.error());
  return {};
}

}  // namespace apps
