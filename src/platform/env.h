// Environment, locale and machine facts.
#pragma once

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

// "<strerror> (os error <errno>)": the one way an OS failure is written in a message.
std::string os_error_text(int err);

}  // namespace platform
