// Environment, locale and machine facts on Linux.
#include "platform/env.h"

#include <glib.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "platform/utf8.h"

extern char** environ;

namespace platform {

std::optional<std::string> get_env(std::string_view name) {
  std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

// Scans the whole environment because getenv matches case exactly.
bool env_set_any_case(std::string_view name) {
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view item(*entry);
    auto eq = item.find('=');
    // Equal lengths are required first, so a longer variable name that merely begins with `name`
    // doesn't match.
    if (eq == std::string_view::npos || eq != name.size()) continue;
    if (g_ascii_strncasecmp(item.data(), name.data(), name.size()) != 0) continue;
    // A match whose value is not valid UTF-8 is passed over, and another spelling may still count.
    if (utf8_valid(item.substr(eq + 1))) return true;
  }
  return false;
}

std::optional<std::string> preferred_ui_language() {
  // LANGUAGE may list several ("de:en"); the first counts.
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = get_env(var);
    if (!value || value->empty()) continue;
    // "de_DE.UTF-8:en" becomes "de_DE.UTF-8", then "de_DE", and finally "de-DE".
    std::string tag = value->substr(0, value->find(':'));
    tag = tag.substr(0, tag.find('.'));  // drop the encoding
    tag = tag.substr(0, tag.find('@'));  // drop the modifier
    if (tag.empty()) continue;
    // Tested after the encoding is gone, so "C.UTF-8" counts too. It ends the search with no
    // language instead of moving on to the next variable.
    if (tag == "C" || tag == "POSIX") return std::nullopt;
    for (char& c : tag)
      if (c == '_') c = '-';
    return tag;
  }
  return std::nullopt;
}

std::string machine_arch() {
  utsname info{};
  // The running kernel's answer comes first; the architecture the program was built for is only
  // the fallback.
  if (uname(&info) == 0 && info.machine[0] != '\0') return info.machine;
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "unknown";
#endif
}

std::string_view os_family() { return "linux"; }

std::string os_error_text(int err) {
  char buf[256];
  // GNU strerror_r returns the message, which may or may not live in buf.
  const char* msg = strerror_r(err, buf, sizeof buf);
  return fmt::format("{} (os error {})", msg, err);
}

}  // namespace platform
