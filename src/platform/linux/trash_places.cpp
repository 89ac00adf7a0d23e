#include "platform/trash_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/folders.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// File systems that hold no user files and whose tops are not probed.
constexpr std::array<std::string_view, 16> kSkippedTypes{
    "proc",   "sysfs",  "devtmpfs", "devpts", "cgroup",  "cgroup2", "debugfs", "tracefs",
    "securityfs", "pstore", "bpf", "configfs", "binfmt_misc", "mqueue", "hugetlbfs", "autofs"};

// mountinfo writes a blank, tab, newline and backslash as "\ooo".
std::string unescape_octal(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && s.size() - i >= 4) {
      auto oct = [](char c) { return c >= '0' && c <= '7'; };
      if (oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
        out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// A real folder (not a link) owned by `uid`.
bool own_real_dir(const fs::path& p, unsigned uid, struct stat* out = nullptr) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
  if (out) *out = st;
  return true;
}

}  // namespace

unsigned current_uid() { return ::getuid(); }

std::optional<TrashPlace> home_trash() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  return TrashPlace{*data / "Trash", {}, true};
}

std::optional<fs::path> home_trash_files_dir() {
  auto trash = home_trash();
  if (!trash) return std::nullopt;
  fs::path files = trash->base / "files";
  std::error_code ec;
  if (!fs::is_directory(files, ec)) {
    fs::create_directories(trash->base.parent_path(), ec);
    for (const fs::path& dir : {trash->base, files, trash->base / "info"}) ::mkdir(dir.c_str(), 0700);
    if (!fs::is_directory(files, ec)) return std::nullopt;
  }
  return files;
}

std::vector<std::string> mount_points_from(std::string_view mountinfo) {
  std::vector<std::string> tops;
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, dev, root, point, word, type;
    if (!(fields >> id >> parent >> dev >> root >> point)) continue;
    while (fields >> word && word != "-") {
    }
    fields >> type;
    if (std::find(kSkippedTypes.begin(), kSkippedTypes.end(), type) != kSkippedTypes.end()) continue;
    tops.push_back(unescape_octal(point));
  }
  return tops;
}

std::vector<TrashPlace> volume_trashes(const std::vector<std::string>& tops, unsigned uid) {
  std::vector<TrashPlace> out;
  const std::string id = std::to_string(uid);
  for (const auto& top_text : tops) {
    fs::path top(top_text);
    struct stat shared {};
    if (::lstat((top / ".Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) &&
        own_real_dir(top / ".Trash" / id, uid))
      out.push_back(TrashPlace{top / ".Trash" / id, top, false});
    if (own_real_dir(top / (".Trash-" + id), uid)) out.push_back(TrashPlace{top / (".Trash-" + id), top, false});
  }
  return out;
}

std::vector<TrashPlace> user_trashes() {
  std::vector<TrashPlace> all;
  if (auto home = home_trash()) all.push_back(*home);
  auto text = read_file("/proc/self/mountinfo").value_or("");
  for (auto& place : volume_trashes(mount_points_from(text), current_uid())) all.push_back(place);

  // One entry per real folder: a bind mount or the home trash seen again is dropped.
  std::vector<TrashPlace> unique;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (auto& place : all) {
    auto id = file_identity(place.base, true);
    if (id) {
      std::pair key{id->device, id->inode};
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
    }
    unique.push_back(std::move(place));
  }
  return unique;
}

}  // namespace platform
