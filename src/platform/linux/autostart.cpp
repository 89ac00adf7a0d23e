#include "platform/autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_path.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

std::expected<fs::path, std::string> entry_path() {
  auto config = config_dir();
  if (!config) return std::unexpected(std::string("No home directory"));
  return *config / "autostart" / "vantorel.desktop";
}

// The Exec key's own quoting: the path as one argument in double quotes
// with ", `, $ and \ escaped; "%" starts a field code, so it is doubled.
std::string quote_exec(std::string_view path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

// The escapes of every string value, applied after the Exec quoting.
std::string escape_value(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string autostart_entry_text(std::string_view program) {
  return fmt::format(
      "[Desktop Entry]\nType=Application\nName=Vantorel\nExec={}\nTerminal=false\nX-GNOME-Autostart-enabled=true\n",
      escape_value(quote_exec(program)));
}

std::expected<bool, std::string> autostart_enabled() {
  auto file = entry_path();
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  if (!fs::exists(*file, ec)) return false;
  auto text = read_file(*file);
  if (!text) return std::unexpected(fmt::format("Cannot read {}", file->string()));
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

std::expected<void, std::string> set_autostart(bool enabled, const RemoveOwnFile& remove) {
  auto file = entry_path();
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  if (!enabled) {
    // Only a regular file of ours goes, as only one would be replaced when
    // it is turned on: a FIFO, folder or link at that name is not ours.
    auto dir = open_dir(file->parent_path().string(), true);
    if (!dir) {
      if (dir.error() == ENOENT) return {};
      return std::unexpected(fmt::format("Cannot remove {}: {}", file->string(), os_error_text(dir.error())));
    }
    auto removed = remove(*dir, file->filename().string());
    if (!removed) return std::unexpected(fmt::format("Cannot remove {}: {}", file->string(), removed.error()));
    return {};
  }
  fs::create_directories(file->parent_path(), ec);
  // Only a regular file of that name is replaced: a FIFO, folder or link
  // another program put there is not ours to take away.
  struct stat st {};
  if (::lstat(file->c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return std::unexpected(fmt::format("Cannot write {}: {}", file->string(), kNotRegularFile));
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected(fmt::format("Cannot find the program: {}", os_error_text(ec.value())));
  std::string entry = autostart_entry_text(exe.string());
  // The settings' own writer: a new temporary file of its own beside the
  // entry (O_EXCL, so nothing found under a fixed name is ever opened),
  // then a rename.
  auto written = replace_file_unique(*file, entry);
  if (!written) return std::unexpected(fmt::format("Cannot write {}: {}", file->string(), written.error()));
  return {};
}

}  // namespace platform
