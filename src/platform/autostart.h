// Start with the system: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/vantorel.desktop, that starts this executable.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/held_path.h"

namespace platform {

// Whether the entry is present and not disabled (Hidden=true or
// X-GNOME-Autostart-enabled=false). Error: why it could not be read.
std::expected<bool, std::string> autostart_enabled();

// The entry's text for the program at `program`. The path is quoted as the
// Exec key requires ("\"", "`", "$" and "\\" escaped, "%" doubled) and the
// whole value then escaped as every string value is (\\, \n, \t, \r), so no
// byte of the path can end the line or start a key of its own.
std::string autostart_entry_text(std::string_view program);

// What removes a stray file of ours from a folder held open: the one
// remover's (engines/acts/entries.h: remove_own_file_at): true once
// removed, false when there was none; else why not.
using RemoveOwnFile = std::function<std::expected<bool, std::string>(const OpenDir& dir, const std::string& name)>;

// Writes the entry, or removes it through `remove`. Only a regular file of
// the running user's at the entry's name is replaced or removed; anything
// else there is refused. Errors name the file and the reason.
std::expected<void, std::string> set_autostart(bool enabled, const RemoveOwnFile& remove);

}  // namespace platform
