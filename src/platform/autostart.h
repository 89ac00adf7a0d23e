// Start with the system: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/vantorel.desktop, that starts this executable.
#pragma once

#include <expected>
#include <string>

namespace platform {

// Whether the entry is present and not disabled (Hidden=true or
// X-GNOME-Autostart-enabled=false). Error: why it could not be read.
std::expected<bool, std::string> autostart_enabled();

// Writes or removes the entry. Errors name the file and the OS reason.
std::expected<void, std::string> set_autostart(bool enabled);

}  // namespace platform
