// Environment, locale and machine facts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The value of an environment variable; none when unset.
std::optional<std::string> get_env(std::string_view name);

// True when a variable whose name equals `name` without regard to ASCII case
// is set to valid UTF-8 text. Names are case-insensitive where the program
// came from, so VANTOREL_CDP_PORT and VANTorel_CDP_PORT count alike.
bool env_set_any_case(std::string_view name);

// The first of the user's preferred interface languages as a BCP 47 tag
// ("de-DE" from LANGUAGE / LC_ALL / LC_MESSAGES / LANG = de_DE.UTF-8);
// none when the system names no language (unset, "C" or "POSIX").
std::optional<std::string> preferred_ui_language();

// The processor family the program runs on, as the kernel names it ("x86_64", "aarch64").
std::string machine_arch();

// The operating-system family: "linux".
std::string_view os_family();

// Full Unicode lower-case mapping of UTF-8 text; invalid bytes become U+FFFD.
std::string utf8_lower(std::string_view text);

// Text with every ill-formed UTF-8 sequence replaced by U+FFFD.
std::string utf8_sanitize(std::string_view text);

// True when `text` is well-formed UTF-8.
bool utf8_valid(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at `text[at]`
// (1 to 4); 0 when the byte there starts none (a stray continuation byte, a
// cut, overlong or surrogate sequence, a code point past U+10FFFF).
std::size_t utf8_sequence_at(std::string_view text, std::size_t at);

// Appends the code point `cp` to `out` as UTF-8.
void append_utf8(std::string& out, char32_t cp);

// UTF-16LE bytes as UTF-8: surrogate pairs join, a lone surrogate becomes
// U+FFFD, an odd last byte is dropped. Reads at most `max_units` units and,
// with `stop_at_nul`, stops at the first NUL unit.
std::string utf16le_to_utf8(std::string_view bytes, bool stop_at_nul, std::size_t max_units = SIZE_MAX);

// "<strerror> (os error <errno>)": the one way an OS failure is written in a message.
std::string os_error_text(int err);

}  // namespace platform
