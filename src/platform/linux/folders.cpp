// XDG folders on Linux.
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/files.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// An XDG variable counts only when it holds an absolute path.
std::optional<fs::path> absolute_env(std::string_view name) {
  auto value = get_env(name);
  if (!value || value->empty() || (*value)[0] != '/') return std::nullopt;
  return fs::path(*value);
}

// GLib's g_build_filename of two parts: the separators where they meet are
// made one; a part that is empty adds nothing.
std::string join_like_glib(std::string_view base, std::string_view rest) {
  while (rest.starts_with('/')) rest.remove_prefix(1);
  if (rest.empty()) return std::string(base);
  std::string out(base);
  while (out.size() > 1 && out.ends_with('/')) out.pop_back();
  if (!out.ends_with('/')) out += '/';
  out += rest;
  return out;
}

// The folder a line names when it sets `key`, read the way GLib reads it:
// blanks (space, tab) allowed before the key and around "=", the value in
// double quotes up to the last quote on the line (what follows it, a comment
// or a CR, is dropped), "$HOME" at its start standing for the home folder,
// any other value to be absolute, one trailing "/" dropped.
std::optional<std::string> user_dirs_value(std::string_view line, std::string_view key, const std::string& home) {
  auto skip_blanks = [&line] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skip_blanks();
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  skip_blanks();
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skip_blanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  bool from_home = false;
  if (line.starts_with("$HOME")) {
    line.remove_prefix(5);
    from_home = true;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  auto close = line.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  line = line.substr(0, close);
  if (line.ends_with('/')) line.remove_suffix(1);
  if (from_home) return join_like_glib(home, line);
  return std::string(line);
}

// XDG_DOWNLOAD_DIR of user-dirs.dirs; the last line that sets it counts.
// Read afresh on every call, so a file changed by the user is seen.
std::optional<std::string> user_dirs_download(const fs::path& home) {
  auto config = config_dir();
  if (!config) return std::nullopt;
  auto text = read_file(*config / "user-dirs.dirs");
  if (!text) return std::nullopt;
  std::optional<std::string> found;
  // GLib reads the file as one C string: a NUL byte ends it.
  std::string_view rest(text->data(), std::min(text->size(), text->find('\0')));
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (auto value = user_dirs_value(line, "XDG_DOWNLOAD_DIR", home.string())) found = std::move(value);
  }
  return found;
}

// True when `dir` is the home folder or the root: by its text (trailing "/"
// aside), or by the folder the system resolves it to, links and ".." taken
// as the system takes them, never as text.
bool names_home_or_root(const std::string& dir, const fs::path& home) {
  if (dir.empty()) return true;
  auto plain = [](std::string text) {
    while (text.size() > 1 && text.ends_with('/')) text.pop_back();
    return text;
  };
  const std::string mine = plain(dir);
  if (mine == "/" || mine == plain(home.string())) return true;
  struct stat a{}, b{}, root{};
  if (::stat(dir.c_str(), &a) != 0) return false;
  if (::stat("/", &root) == 0 && a.st_dev == root.st_dev && a.st_ino == root.st_ino) return true;
  return ::stat(home.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<fs::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return fs::path(pw->pw_dir);
  return std::nullopt;
}

std::optional<fs::path> config_dir() {
  if (auto dir = absolute_env("XDG_CONFIG_HOME")) return dir;
  if (auto home = home_dir()) return *home / ".config";
  return std::nullopt;
}

std::optional<fs::path> cache_dir() {
  if (auto dir = absolute_env("XDG_CACHE_HOME")) return dir;
  if (auto home = home_dir()) return *home / ".cache";
  return std::nullopt;
}

std::optional<fs::path> data_dir() {
  if (auto dir = absolute_env("XDG_DATA_HOME")) return dir;
  if (auto home = home_dir()) return *home / ".local" / "share";
  return std::nullopt;
}

std::optional<fs::path> runtime_dir() {
  auto dir = absolute_env("XDG_RUNTIME_DIR");
  std::error_code ec;
  if (dir && fs::is_directory(*dir, ec)) return dir;
  return std::nullopt;
}

std::expected<fs::path, std::string> downloads_dir() {
  auto home = home_dir();
  if (!home) return std::unexpected(std::string(kNoHomeFolder));
  auto dir = user_dirs_download(*home);
  if (!dir) dir = (*home / "Downloads").string();
  // The desktop's way of saying there is no such folder, whether the
  // setting or the usual folder (a link to the home folder, say) leads
  // there: the clean-up would otherwise list the whole home folder, or the
  // root, for removal.
  if (names_home_or_root(*dir, *home)) return std::unexpected(std::string(kNoDownloadsFolder));
  return fs::path(*dir);
}

fs::path temp_dir() {
  if (auto dir = absolute_env("TMPDIR")) return *dir;
  return "/tmp";
}

}  // namespace platform
