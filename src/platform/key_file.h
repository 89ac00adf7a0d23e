// Key files (desktop entries, profiles.ini) read through GLib's GKeyFile. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct KeyFileGroup {
  std::string name;                                        // "Desktop Entry", without brackets
  std::vector<std::pair<std::string, std::string>> values;  // key and value as written, file order
};

// The groups of a key file in file order; a repeated key keeps its last
// value. Values are not unescaped; blanks before a key's value are dropped,
// blanks after it kept. None when `text` is not a key file (a
// line outside any group, a line that is neither a group, a key=value pair
// nor a comment).
std::optional<std::vector<KeyFileGroup>> read_key_file(std::string_view text);

// The value of `key` in `group`; none when either is missing.
std::optional<std::string> key_file_value(const KeyFileGroup& group, std::string_view key);

// The Icon of a desktop entry's "Desktop Entry" group (escapes undone) when
// the entry is an application shown in menus: Type=Application, neither
// NoDisplay nor Hidden true. None for any other entry, an empty Icon, or a
// text that is not a key file.
std::optional<std::string> application_entry_icon(std::string_view text);

// The value of `key` in `group` without blanks (space, tab, CR, LF) at
// either end; "" when either is missing.
std::string key_file_text(const KeyFileGroup& group, std::string_view key);

}  // namespace platform
