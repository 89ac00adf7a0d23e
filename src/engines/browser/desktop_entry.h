// Finding a program's icon through the desktop entries that start it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

// The program an Exec line starts: its first word, unquoted.
std::string exec_program(std::string_view exec);

// The Icon value of a desktop entry text whose Exec starts `exe` (the same
// path, or a bare name equal to the last part of `exe`); none otherwise or
// when the entry is hidden (deleted) or has no Icon.
std::optional<std::string> entry_icon_for(std::string_view entry, std::string_view exe);

// The Icon of the first desktop entry, in the folders' order and then by
// file name, that starts `exe`. Reads the "*.desktop" files of each folder.
std::optional<std::string> desktop_icon_for(const std::string& exe, const std::vector<std::string>& dirs);

}  // namespace browser
