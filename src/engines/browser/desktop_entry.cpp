/*
 * Finds a program's icon by reading the desktop entries in a list of folders and comparing the
 * command each one starts with the program's path. One function walks the folders, a second judges
 * a single entry's text, and a third cuts the program out of its command line. Files that cannot
 * be read or do not match are passed over, and the first match ends the search.
 */
#include "engines/browser/desktop_entry.h"

#include <algorithm>
#include <filesystem>

#include "platform/dir_reader.h"
#include "platform/files.h"
#include "platform/key_file.h"
#include "platform/text_fields.h"

namespace browser {
namespace {

constexpr std::string_view kGroup = "Desktop Entry";
constexpr std::string_view kSuffix = ".desktop";

constexpr std::string_view kBlanks = " \t\r";

std::string_view trim(std::string_view s) { return platform::trim_blanks(s, kBlanks); }

std::string_view last_part(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A quoted program may hold blanks: "/opt/my app/run" in quotes followed by %U gives /opt/my
// app/run. When the closing quote is missing, the rest of the line is taken.
std::string exec_program(std::string_view exec) {
  exec = trim(exec);
  if (exec.starts_with('"')) {
    auto end = exec.find('"', 1);
    return std::string(exec.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1));
  }
  return std::string(exec.substr(0, exec.find_first_of(" \t")));
}

std::optional<std::string> entry_icon_for(std::string_view entry, std::string_view exe) {
  const auto groups = platform::read_key_file(entry);
  if (!groups) return std::nullopt;
  std::string program;
  std::string icon;
  bool hidden = false;
  for (const auto& group : *groups) {
    // Other groups, such as those of desktop actions, can carry an Exec and Icon of their own,
    // which must not replace the main ones.
    if (group.name != kGroup) continue;
    auto value = [&](std::string_view key) { return platform::key_file_text(group, key); };
    program = exec_program(value("Exec"));
    icon = value("Icon");
    hidden = value("Hidden") == "true";
  }
  if (hidden || icon.empty() || program.empty() || exe.empty()) return std::nullopt;
  // A bare "firefox" matches /usr/bin/firefox by its last part, but /opt/firefox does not, because
  // a command with a slash must equal the whole path.
  const bool same = program == exe || (program.find('/') == std::string::npos && program == last_part(exe));
  if (!same) return std::nullopt;
  return icon;
}

std::optional<std::string> desktop_icon_for(const std::string& exe, const std::vector<std::string>& dirs) {
  namespace fs = std::filesystem;
  for (const auto& dir : dirs) {
    std::vector<fs::path> entries;
    if (auto names = platform::entry_names(dir, true)) {
      for (const auto& name : *names)
        if (name.ends_with(kSuffix)) entries.push_back(fs::path(dir) / name);
    }
    // Directory order is not fixed; sorting makes the choice repeatable when several entries start
    // the same program.
    std::sort(entries.begin(), entries.end());
    for (const auto& path : entries) {
      auto text = platform::read_file(path);
      if (!text) continue;
      if (auto icon = entry_icon_for(*text, exe)) return icon;
    }
  }
  return std::nullopt;
}

}  // namespace browser
