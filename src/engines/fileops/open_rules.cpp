#include "engines/fileops/open_rules.h"

#include <array>

#include "core/text.h"

namespace fileops {

namespace {

constexpr std::array<std::string_view, 3> kAllowedSchemes{"https://", "http://", "mailto:"};
constexpr std::string_view kUnsafeCmdChars = "!\"%&(),;<>^`|";
// U+2018 to U+201B in UTF-8: E2 80 98 .. E2 80 9B.
constexpr unsigned char kTypoQuoteLead0 = 0xE2, kTypoQuoteLead1 = 0x80, kTypoQuoteFirst = 0x98, kTypoQuoteLast = 0x9B;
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

std::string escape_ps_single_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      out += "''";
      continue;
    }
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    if (i + 2 < text.size() && byte(i) == kTypoQuoteLead0 && byte(i + 1) == kTypoQuoteLead1 &&
        byte(i + 2) >= kTypoQuoteFirst && byte(i + 2) <= kTypoQuoteLast) {
      std::string_view quote = text.substr(i, 3);
      out.append(quote).append(quote);
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

bool unsafe_for_cmd(std::string_view folder) { return folder.find_first_of(kUnsafeCmdChars) != std::string_view::npos; }

TerminalLaunch terminal_launch(std::string_view choice, const std::string& folder) {
  if (choice == kPowerShellChoice) {
    std::string script = "Set-Location -LiteralPath '" + escape_ps_single_quotes(folder) + "'";
    return {std::string(kPowerShellProgram), {"-NoExit", "-Command", std::move(script)}, {}};
  }
  return {std::string(kTerminalProgram), {}, folder};
}

}  // namespace fileops
