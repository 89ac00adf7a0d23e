/*
 * Decides by text comparison alone which addresses may be opened and how a terminal is launched in
 * a folder. The functions share no state and may be called in any order.
 */
#include "engines/fileops/open_rules.h"

#include <array>

#include "core/script_text.h"
#include "core/text.h"

namespace fileops {

namespace {

constexpr std::array<std::string_view, 3> kAllowedSchemes{"https://", "http://", "mailto:"};
constexpr std::string_view kUnsafeCmdChars = "!\"%&(),;<>^`|";
constexpr std::string_view kTerminalProgram = "x-terminal-emulator";
constexpr std::string_view kPowerShellProgram = "powershell.exe";

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> allowed_url(std::string_view url) {
  std::string_view trimmed = text::trim_unicode_ws(url);
  for (auto scheme : kAllowedSchemes)
    if (starts_with_ascii_nocase(trimmed, scheme)) return std::string(trimmed);
  return std::nullopt;
}

bool unsafe_for_cmd(std::string_view folder) { return folder.find_first_of(kUnsafeCmdChars) != std::string_view::npos; }

TerminalLaunch terminal_launch(std::string_view choice, const std::string& folder) {
  if (choice == kPowerShellChoice) {
    // The folder travels inside the script, so working_dir stays empty here. It stands between
    // single quotes, hence the escaping of quotes in its own name.
    std::string script = "Set-Location -LiteralPath '" + core::escape_ps_single_quotes(folder) + "'";
    return {std::string(kPowerShellProgram), {"-NoExit", "-Command", std::move(script)}, {}};
  }
  return {std::string(kTerminalProgram), {}, folder};
}

}  // namespace fileops
