#include "platform/theme_icons.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <set>

#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/key_file.h"
#include "platform/picture.h"
#include "platform/small_file.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderType = "inode/directory";
constexpr const char* kLastTheme = "hicolor";
constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};
constexpr int kDefaultThreshold = 2;

// One folder of a theme, as its index.theme describes it.
struct ThemeDir {
  std::string name;  // "16x16/mimetypes"
  int size = 0;
  int min_size = 0;
  int max_size = 0;
  int threshold = kDefaultThreshold;
  std::string type = "Threshold";
};

struct Theme {
  std::vector<fs::path> roots;  // every base folder that holds this theme
  std::vector<ThemeDir> dirs;
  std::vector<std::string> inherits;
};

// Where themes live, most personal first.
std::vector<fs::path> base_dirs() {
  std::vector<fs::path> out;
  if (auto home = home_dir()) {
    out.push_back(*home / ".icons");
    auto data_home = get_env("XDG_DATA_HOME");
    out.push_back(data_home && !data_home->empty() ? fs::path(*data_home) / "icons" : *home / ".local/share/icons");
  }
  std::string dirs = get_env("XDG_DATA_DIRS").value_or("");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) out.push_back(fs::path(dirs.substr(start, end - start)) / "icons");
    start = end + 1;
  }
  return out;
}

int number(const KeyFileGroup& group, std::string_view key, int fallback) {
  auto text = key_file_value(group, key);
  if (!text || text->empty()) return fallback;
  return std::atoi(text->c_str());
}

std::vector<std::string> comma_list(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The theme `name` from the first index.theme found; none when there is none.
std::optional<Theme> load_theme(const std::string& name, const std::vector<fs::path>& bases) {
  Theme theme;
  std::optional<std::vector<KeyFileGroup>> groups;
  for (const auto& base : bases) {
    const fs::path root = base / name;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    theme.roots.push_back(root);
    if (groups) continue;
    if (auto text = read_file(root / "index.theme")) groups = read_key_file(*text);
  }
  if (!groups) return std::nullopt;
  std::map<std::string, const KeyFileGroup*> by_name;
  for (const auto& group : *groups) by_name[group.name] = &group;
  auto head = by_name.find("Icon Theme");
  if (head == by_name.end()) return std::nullopt;
  theme.inherits = comma_list(key_file_value(*head->second, "Inherits").value_or(""));
  for (const auto& dir : comma_list(key_file_value(*head->second, "Directories").value_or(""))) {
    auto found = by_name.find(dir);
    if (found == by_name.end() || number(*found->second, "Scale", 1) != 1) continue;
    ThemeDir entry{dir, number(*found->second, "Size", 0)};
    entry.min_size = number(*found->second, "MinSize", entry.size);
    entry.max_size = number(*found->second, "MaxSize", entry.size);
    entry.threshold = number(*found->second, "Threshold", kDefaultThreshold);
    entry.type = key_file_value(*found->second, "Type").value_or("Threshold");
    theme.dirs.push_back(std::move(entry));
  }
  return theme;
}

bool matches_size(const ThemeDir& dir, int size) {
  if (dir.type == "Fixed") return dir.size == size;
  if (dir.type == "Scalable") return dir.min_size <= size && size <= dir.max_size;
  return dir.size - dir.threshold <= size && size <= dir.size + dir.threshold;
}

int size_distance(const ThemeDir& dir, int size) {
  if (dir.type == "Fixed") return std::abs(dir.size - size);
  if (dir.type == "Scalable") {
    if (size < dir.min_size) return dir.min_size - size;
    if (size > dir.max_size) return size - dir.max_size;
    return 0;
  }
  if (size < dir.size - dir.threshold) return dir.size - dir.threshold - size;
  if (size > dir.size + dir.threshold) return size - dir.size - dir.threshold;
  return 0;
}

// The file of `name` in `theme`: one of the size asked, else the nearest.
std::optional<fs::path> lookup(const Theme& theme, const std::string& name, int size) {
  std::optional<fs::path> closest;
  int best = INT_MAX;
  for (const auto& dir : theme.dirs) {
    for (const auto& root : theme.roots) {
      for (const char* ext : kExtensions) {
        const fs::path file = root / dir.name / (name + ext);
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        if (matches_size(dir, size)) return file;
        if (int distance = size_distance(dir, size); distance < best) {
          best = distance;
          closest = file;
        }
      }
    }
  }
  return closest;
}

std::vector<Theme> load_chain(const std::vector<fs::path>& bases, const std::string& first) {
  std::vector<Theme> chain;
  std::vector<std::string> queue{first};
  std::set<std::string> seen;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    if (!seen.insert(queue[i]).second || queue[i] == kLastTheme) continue;
    if (auto theme = load_theme(queue[i], bases)) {
      for (const auto& parent : theme->inherits) queue.push_back(parent);
      chain.push_back(std::move(*theme));
    }
  }
  if (auto last = load_theme(kLastTheme, bases)) chain.push_back(std::move(*last));
  return chain;
}

// The themes to look in, in order: the first, what it inherits, "hicolor"
// last, and the files found in them so far. A lookup stats a few hundred
// paths (every folder of every theme, three endings, each name), so what it
// found is kept: a kept file is used while it is still a regular file, and
// looked up again otherwise. An icon added to a theme while the program
// runs is seen at its next start.
struct Chain {
  std::vector<Theme> themes;
  std::mutex mutex;
  std::map<std::pair<std::vector<std::string>, int>, std::optional<fs::path>> found;
};

// Read once for the folders the environment names (they do not change
// while the program runs; tests change them).
std::shared_ptr<Chain> theme_chain(const std::string& first) {
  static std::mutex mutex;
  using Key = std::pair<std::vector<fs::path>, std::string>;
  static auto* cached = new std::pair<Key, std::shared_ptr<Chain>>();
  Key key{base_dirs(), first};
  std::lock_guard lock(mutex);
  if (!cached->second || cached->first != key) {
    auto chain = std::make_shared<Chain>();
    chain->themes = load_chain(key.first, first);
    cached->second = std::move(chain);
    cached->first = std::move(key);
  }
  return cached->second;
}

std::optional<fs::path> find_icon(const std::vector<std::string>& names, int size, const std::string& theme) {
  const auto chain = theme_chain(theme);
  const auto key = std::make_pair(names, size);
  {
    std::lock_guard hold(chain->mutex);
    if (auto kept = chain->found.find(key); kept != chain->found.end()) {
      std::error_code ec;
      if (!kept->second || fs::is_regular_file(*kept->second, ec)) return kept->second;
    }
  }
  std::optional<fs::path> out;
  for (const auto& one : chain->themes) {
    for (const auto& name : names)
      if ((out = lookup(one, name, size))) break;
    if (out) break;
  }
  std::lock_guard hold(chain->mutex);
  chain->found[key] = out;
  return out;
}

// What an icon file may cost to draw. An icon is drawn at 16 px, so a few
// JPEG scans or GIF frames and an SVG without a crowd of filters are all a
// real one needs; a file past these would hold a pool thread for minutes.
constexpr PictureBudget kIconBudget{
    .formats = picture_format_bit(PictureFormat::png) | picture_format_bit(PictureFormat::jpeg) |
               picture_format_bit(PictureFormat::gif) | picture_format_bit(PictureFormat::bmp) |
               picture_format_bit(PictureFormat::svg) | picture_format_bit(PictureFormat::xpm),
    .max_pixels = std::uint64_t{kMaxImageSide} * kMaxImageSide,
    .max_side = kMaxImageSide,
    .max_scans = 64,
    .max_frames = 64,
    .max_svg_elements = 20000,
    .max_svg_filters = 64,
    .time_limit = std::chrono::seconds(2),
};

namespace icon_files {

// An icon file as the disk has it now: the same identity and stamps are the
// same bytes, so what was drawn from them holds.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  unsigned side = 0;
  static Identity of(const struct stat& st, unsigned side) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1'000'000'000LL + st.st_ctim.tv_nsec, side};
  }
  auto operator<=>(const Identity&) const = default;
};

// The icons drawn, and the files that gave none. Icons are few (a theme's
// file per type); past kMostIcons the memory starts over. A file being drawn
// is drawn once: a row of files of its type waits for that one drawing
// instead of each taking a decoder (a hostile file would take each one for
// its whole time limit).
class Cache {
 public:
  using Clock = std::chrono::steady_clock;
  // What `id` gave, when known; otherwise waits while another caller draws
  // it, up to `until` (then "busy": the stand-in for now), or claims it for
  // this caller, who then calls settle().
  std::optional<IconAnswer> find_or_claim(const Identity& id, Clock::time_point until, bool& claimed) {
    claimed = false;
    std::unique_lock hold(mutex_);
    for (;;) {
      auto found = drawn_.find(id);
      if (found == drawn_.end()) break;
      if (found->second.ready) {
        if (found->second.pixels) return IconAnswer(*found->second.pixels);
        return std::unexpected(IconMiss::none);
      }
      if (settled_.wait_until(hold, until) == std::cv_status::timeout) return std::unexpected(IconMiss::busy);
    }
    if (drawn_.size() >= kMostIcons) std::erase_if(drawn_, [](const auto& entry) { return entry.second.ready; });
    drawn_[id] = Entry{};
    claimed = true;
    return std::nullopt;
  }
  // The claimed drawing's result: kept when `keep`, else forgotten (asked again next time).
  void settle(const Identity& id, const IconAnswer& answer, bool keep) {
    {
      std::lock_guard hold(mutex_);
      if (keep) drawn_[id] = Entry{true, answer ? std::optional(*answer) : std::nullopt};
      else drawn_.erase(id);
    }
    settled_.notify_all();
  }

 private:
  struct Entry {
    bool ready = false;
    std::optional<IconPixels> pixels;
  };
  static constexpr std::size_t kMostIcons = 1024;
  std::mutex mutex_;
  std::condition_variable settled_;
  std::map<Identity, Entry> drawn_;
};

Cache& cache() {
  static auto* one = new Cache();  // never destroyed: a pool thread may draw while the program ends
  return *one;
}

}  // namespace icon_files

// What a refusal of the decoder tells of an icon file.
IconMiss miss_of(PictureRefusal refusal) {
  if (refusal == PictureRefusal::no_decoder) return IconMiss::no_decoder;
  return is_verdict(refusal) ? IconMiss::none : IconMiss::busy;
}

// Draws a GIO icon: a file icon from its file, a themed one through the theme.
IconAnswer draw(GIcon* icon, unsigned side, const std::string& theme) {
  if (G_IS_FILE_ICON(icon)) {
    char* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
    if (path == nullptr) return std::unexpected(IconMiss::none);
    auto out = image_file_icon(path, side);
    g_free(path);
    return out;
  }
  if (!G_IS_THEMED_ICON(icon)) return std::unexpected(IconMiss::none);
  std::vector<std::string> names;
  for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name && *name; ++name)
    names.emplace_back(*name);
  auto file = find_icon(names, static_cast<int>(side), theme);
  if (!file) return std::unexpected(IconMiss::none);
  return image_file_icon(file->string(), side);
}

}  // namespace

IconAnswer content_type_icon(const std::string& pseudo_name, bool is_dir, unsigned side, const std::string& theme) {
  gchar* type = is_dir ? g_strdup(kFolderType) : g_content_type_guess(pseudo_name.c_str(), nullptr, 0, nullptr);
  GIcon* icon = g_content_type_get_icon(type);
  g_free(type);
  auto out = draw(icon, side, theme);
  g_object_unref(icon);
  return out;
}

IconAnswer file_icon(const std::string& path, unsigned side, const std::string& theme) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(file);
  if (info == nullptr) return std::unexpected(IconMiss::none);
  IconAnswer out = std::unexpected(IconMiss::none);
  if (GIcon* icon = g_file_info_get_icon(info)) out = draw(icon, side, theme);
  g_object_unref(info);
  return out;
}

IconAnswer image_file_icon(const std::string& path, unsigned side) {
  using icon_files::Identity;
  struct stat seen {};
  if (::stat(path.c_str(), &seen) != 0) return std::unexpected(IconMiss::none);
  const Identity id = Identity::of(seen, side);
  bool claimed = false;
  auto known = icon_files::cache().find_or_claim(id, icon_files::Cache::Clock::now() + kIconBudget.time_limit, claimed);
  if (!claimed) return *known;
  IconAnswer out = std::unexpected(IconMiss::none);
  bool keep = false;
  if (auto file = open_small_regular_file(path, kMaxImageFileBytes, FinalLink::follow)) {
    struct stat held {};
    const bool same = ::fstat(file->fd.fd(), &held) == 0 && Identity::of(held, side) == id;
    auto picture = decode_picture_apart(*file, path, kIconBudget, side, PictureFit::square, DecoderLane::icon);
    if (picture) out = std::move(picture->rgba);
    else out = std::unexpected(miss_of(picture.error()));
    // A file that was refused, crashed its decoder or ran out of time is
    // remembered as such: the next row of its type shows the stand-in at
    // once instead of paying the time limit again. A busy or lost decoder,
    // or none at all, is no verdict on the file, and a file that changed
    // under us is asked again.
    keep = same && (picture || is_verdict(picture.error()));
  }
  icon_files::cache().settle(id, out, keep);
  return out;
}

IconAnswer named_icon(const std::string& icon, unsigned side, const std::string& theme) {
  if (icon.empty()) return std::unexpected(IconMiss::none);
  if (icon.front() == '/') return image_file_icon(icon, side);
  std::string name = icon;
  for (const char* ext : kExtensions)
    if (name.size() > std::strlen(ext) && name.ends_with(ext)) name.resize(name.size() - std::strlen(ext));
  if (name.find('/') != std::string::npos || name == "." || name == "..") return std::unexpected(IconMiss::none);
  auto file = find_icon({name}, static_cast<int>(side), theme);
  if (!file) return std::unexpected(IconMiss::none);
  return image_file_icon(file->string(), side);
}

}  // namespace platform
