/*
 * Turns a fixed list of browsers into the paths of their cookie stores, cache stores and profile
 * locks. A row's layout picks the builder: one tries a fixed set of profile folders, the other
 * reads the folders from profiles.ini. Items keep the browser's folder and the path below it
 * apart, because probing and removal take the two separately. Results are built anew on each call;
 * the only shared state is the constant table.
 */
#include "engines/browser/browser_table.h"

#include <algorithm>
#include <array>

#include "platform/browser_fs.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/key_file.h"

namespace browser {
namespace {

using namespace std::string_view_literals;

// The table rows hold spans over these arrays rather than copies, so the arrays need static
// lifetime. The order within an array is the order in which names are tried on PATH.
constexpr std::array kChromePrograms = {"google-chrome-stable"sv, "google-chrome"sv};
constexpr std::array kEdgePrograms = {"microsoft-edge-stable"sv, "microsoft-edge"sv};
constexpr std::array kChromiumPrograms = {"chromium"sv, "chromium-browser"sv};
constexpr std::array kBravePrograms = {"brave-browser"sv};
constexpr std::array kVivaldiPrograms = {"vivaldi-stable"sv, "vivaldi"sv};
constexpr std::array kYandexPrograms = {"yandex-browser"sv};
constexpr std::array kOperaPrograms = {"opera"sv};
constexpr std::array kFirefoxPrograms = {"firefox"sv, "firefox-esr"sv};

// Rows with Layout::none can still be found by name but yield no items, so a scan leaves them out
// and a clean of them frees 0 bytes. Names must stay unique, since a lookup stops at the first
// match.
constexpr std::array kBrowsers = {
    KnownBrowser{"Google Chrome", "chrome", Layout::chromium, "google-chrome", {}, kChromePrograms},
    KnownBrowser{"Microsoft Edge", "chrome", Layout::chromium, "microsoft-edge", {}, kEdgePrograms},
    KnownBrowser{"Safari", "safari", Layout::none, {}, {}, {}},
    KnownBrowser{"Chromium", "chrome", Layout::chromium, "chromium", {}, kChromiumPrograms},
    KnownBrowser{"Brave", "chrome", Layout::chromium, "BraveSoftware/Brave-Browser", {}, kBravePrograms},
    KnownBrowser{"Vivaldi", "chrome", Layout::chromium, "vivaldi", {}, kVivaldiPrograms},
    KnownBrowser{"Yandex Browser", "chrome", Layout::chromium, "yandex-browser", {}, kYandexPrograms},
    KnownBrowser{"Avast Secure Browser", "chrome", Layout::none, {}, {}, {}},
    KnownBrowser{"AVG Secure Browser", "chrome", Layout::none, {}, {}, {}},
    KnownBrowser{"CocCoc", "chrome", Layout::chromium, "coccoc", {}, {}},
    KnownBrowser{"Maxthon", "chrome", Layout::none, {}, {}, {}},
    KnownBrowser{"Arc", "chrome", Layout::none, {}, {}, {}},
    KnownBrowser{"Epic Privacy Browser", "chrome", Layout::none, {}, {}, {}},
    KnownBrowser{"Slimjet", "chrome", Layout::chromium, "slimjet", {}, {}},
    KnownBrowser{"Opera", "opera", Layout::chromium, "opera", {}, kOperaPrograms},
    KnownBrowser{"Opera GX", "opera", Layout::none, {}, {}, {}},
    KnownBrowser{"Firefox", "firefox", Layout::firefox, ".mozilla/firefox", "mozilla/firefox", kFirefoxPrograms},
    KnownBrowser{"Waterfox", "firefox", Layout::firefox, ".waterfox", "waterfox", {}},
    KnownBrowser{"Pale Moon", "firefox", Layout::firefox, ".moonchild productions/pale moon",
                 "moonchild productions/pale moon", {}},
    KnownBrowser{"Tor Browser", "firefox", Layout::none, {}, {}, {}},
    KnownBrowser{"Internet Explorer", "ie", Layout::none, {}, {}, {}},
};

// A Chromium-style browser looks at these profile folders and no others.
constexpr std::array kChromiumProfiles = {"Default"sv, "Profile 1"sv, "Profile 2"sv, "Profile 3"sv};
// Per profile, below C/<dir> and then below K/<dir>.
constexpr std::array kChromiumCookies = {"Network/Cookies"sv, "Cookies"sv};
constexpr std::array kChromiumCacheInCache = {"Cache"sv, "Code Cache"sv};
// These two lie beside the profile's data in the config folder, not in the cache folder, so their
// items get a different root from the pair above.
constexpr std::array kChromiumCacheInConfig = {"GPUCache"sv, "Service Worker/CacheStorage"sv};
constexpr std::string_view kChromiumLock = "SingletonLock";

constexpr std::string_view kProfilesIni = "profiles.ini";
constexpr std::string_view kFirefoxCookies = "cookies.sqlite";
constexpr std::array kFirefoxCaches = {"cache2"sv, "startupCache"sv};
constexpr std::string_view kFirefoxLock = "lock";
// Matched as a prefix, so "Profile0" and "Profile1" both count.
constexpr std::string_view kProfileSection = "Profile";

std::string join(std::string_view a, std::string_view b) { return std::string(a) + "/" + std::string(b); }

bool is_folder(const std::string& root, std::string_view rel) {
  return platform::probe_below(root, rel) == platform::ItemState::present;
}

// Adds items for all four profile names whether or not they exist, which makes 8 cookie and 16
// cache items per row; measuring and cleaning skip the absent ones. With config folder
// "/home/u/.config", the vivaldi row gets root "/home/u/.config/vivaldi" and, among others,
// "Profile 1/Network/Cookies" below it.
void chromium_paths(const KnownBrowser& row, const Places& places, BrowserPaths& out) {
  const std::string data = join(places.config, row.dir);
  const std::string cache = join(places.cache, row.dir);
  for (std::string_view profile : kChromiumProfiles) {
    const std::string p(profile);
    // Only a profile present in the data folder can be chosen by name. Caches left over from a
    // missing one are still measured, and go only in a clean of every profile.
    if (is_folder(data, p)) {
      out.profiles.push_back(p);
      out.profile_names.push_back(p);
    }
    for (auto item : kChromiumCookies) out.cookie_items.push_back({data, join(p, item), p});
    for (auto item : kChromiumCacheInCache) out.cache_items.push_back({cache, join(p, item), p});
    for (auto item : kChromiumCacheInConfig) out.cache_items.push_back({data, join(p, item), p});
  }
  // This layout has one lock for the whole browser, beside the profile folders rather than inside
  // them.
  out.lock_links.push_back(join(data, kChromiumLock));
}

// A Path we would only ever resolve below the browser's own folder.
bool safe_relative(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  // The bound includes the size itself so that a trailing slash is seen: for "a/" the second round
  // starts at 2, finds an empty part and refuses the path.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // Whole parts are compared, so "..", which would climb out of the folder, is refused while a
    // name like "..x" passes.
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Everything hangs on profiles.ini: when it cannot be read, the row ends up with no items,
// profiles or locks.
void firefox_paths(const KnownBrowser& row, const Places& places, BrowserPaths& out) {
  const std::string data = join(places.home, row.dir);
  const std::string cache = join(places.cache, row.cache_dir);
  auto text = platform::read_file(join(data, kProfilesIni));
  if (!text) return;
  for (const auto& [p, name] : ini_profiles(*text)) {
    // The ini may still name a profile whose folder was deleted; such an entry adds nothing, not
    // even its caches.
    if (!is_folder(data, p)) continue;
    out.profiles.push_back(p);
    out.profile_names.push_back(name);
    // Cookies are added only when present, caches without a probe. The number of items thus varies
    // from profile to profile, and callers must go by the list sizes.
    if (platform::probe_below(data, join(p, kFirefoxCookies)) == platform::ItemState::present)
      out.cookie_items.push_back({data, join(p, kFirefoxCookies), p});
    for (auto item : kFirefoxCaches) out.cache_items.push_back({cache, join(p, item), p});
    // Here each profile folder holds its own lock, so there are as many lock links as profiles.
    out.lock_links.push_back(join(join(data, p), kFirefoxLock));
  }
}

}  // namespace

std::span<const KnownBrowser> known_browsers() { return kBrowsers; }

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const KnownBrowser* find_known_browser(std::string_view name) {
  auto it = std::find_if(kBrowsers.begin(), kBrowsers.end(), [&](const KnownBrowser& b) { return b.name == name; });
  return it == kBrowsers.end() ? nullptr : &*it;
}

std::optional<Places> current_places() {
  auto home = platform::get_env("HOME");
  // A relative home would make every path below it depend on the current working directory.
  if (!home || home->empty() || home->front() != '/') return std::nullopt;
  auto config = platform::config_dir();
  auto cache = platform::cache_dir();
  if (!config || !cache) return std::nullopt;
  return Places{config->string(), cache->string(), *home};
}

std::vector<IniProfile> ini_profiles(std::string_view ini) {
  std::vector<IniProfile> out;
  const auto groups = platform::read_key_file(ini);
  if (!groups) return out;
  for (const auto& group : *groups) {
    if (!group.name.starts_with(kProfileSection)) continue;
    auto value = [&](std::string_view key) { return platform::key_file_text(group, key); };
    const std::string path = value("Path");
    // Profiles with an absolute Path are left out, since items are only ever addressed below the
    // browser's own folder.
    if (value("IsRelative") != "1" || !safe_relative(path)) continue;
    // A Path listed twice would have its stores measured and counted twice.
    if (std::any_of(out.begin(), out.end(), [&](const IniProfile& p) { return p.path == path; })) continue;
    std::string name = value("Name");
    // An empty Name falls back to the folder, so "abc.default" without a name is shown as
    // "abc.default".
    out.push_back({path, name.empty() ? path : std::move(name)});
  }
  return out;
}


BrowserPaths browser_data_paths(const KnownBrowser& row, const Places& places) {
  BrowserPaths out;
  if (row.layout == Layout::chromium) chromium_paths(row, places, out);
  else if (row.layout == Layout::firefox) firefox_paths(row, places, out);
  return out;
}

// A row with no program names never enters the loop and gives none, even if the browser is
// installed.
std::optional<std::string> find_browser_exe(const KnownBrowser& row) {
  for (auto program : row.programs)
    if (auto found = platform::find_program_on_path(program)) return found;
  return std::nullopt;
}

}  // namespace browser
