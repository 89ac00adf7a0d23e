/*
 * Hands a script to PowerShell through the caller's process runner and reduces the outcome to
 * text. Both public functions go through start, so they share one argument list; one turns a
 * failure into a readable message, the other drops the reason. In both, only exit code 0 counts as
 * success, so a script has to map other acceptable codes to 0 itself.
 */
#include "engines/apps/powershell.h"

#include <fmt/format.h>

#include "core/text.h"
#include "platform/utf8.h"

namespace apps {
namespace {

std::expected<platform::ProcessOutput, std::string> start(const platform::ProcessRunner& run,
                                                          const std::string& script) {
  // -Command has to stay last, because PowerShell takes what follows it as script text.
  return run(std::string(kPowerShell), {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", script});
}

std::string first_message_line(const std::string& err) {
  std::string_view rest = err;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view trimmed = text::trim_unicode_ws(line);
    if (!trimmed.empty()) return std::string(trimmed);
    // Without this break, npos + 1 would wrap to 0 and the loop would never advance.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return "";
}

}  // namespace

std::expected<std::string, std::string> run_powershell_script(const platform::ProcessRunner& run,
                                                              const std::string& script) {
  auto result = start(run, script);
  if (!result) return std::unexpected(fmt::format("PowerShell failed to start: {}", result.error()));
  if (result->code == 0) return std::string(text::trim_unicode_ws(platform::utf8_sanitize(result->out)));
  std::string line = first_message_line(platform::utf8_sanitize(result->err));
  if (line.empty()) return std::unexpected(fmt::format("PowerShell exit code {}", result->code));
  return std::unexpected(line);
}

std::optional<std::string> run_powershell(const platform::ProcessRunner& run, const std::string& script) {
  auto result = start(run, script);
  if (!result || result->code != 0) return std::nullopt;
  return platform::utf8_sanitize(result->out);
}

}  // namespace apps
