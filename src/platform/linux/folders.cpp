// XDG folders on Linux.
#include "platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <sstream>
#include <string>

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

// XDG_DOWNLOAD_DIR from user-dirs.dirs: a line such as XDG_DOWNLOAD_DIR="$HOME/Downloads".
std::optional<fs::path> user_dirs_download(const fs::path& home) {
  auto config = config_dir();
  if (!config) return std::nullopt;
  auto text = read_file(*config / "user-dirs.dirs");
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string line;
  constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR=";
  while (std::getline(in, line)) {
    if (!line.starts_with(kKey)) continue;
    std::string value = line.substr(kKey.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.starts_with("$HOME")) return home / fs::path(value.substr(5)).relative_path();
    if (!value.empty() && value[0] == '/') return fs::path(value);
  }
  return std::nullopt;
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

std::optional<fs::path> downloads_dir() {
  auto home = home_dir();
  if (!home) return std::nullopt;
  if (auto dir = user_dirs_download(*home)) return dir;
  return *home / "Downloads";
}

fs::path temp_dir() {
  if (auto dir = absolute_env("TMPDIR")) return *dir;
  return "/tmp";
}

}  // namespace platform
