// The fixed table of known browsers and where each keeps its cookie and
// cache stores on this machine. The listing and the cleaner both derive
// their items here, so the cleaner works on exactly what the listing measured.
//
// Places: C is the user's config folder, K the cache folder ($XDG_CACHE_HOME,
// else ~/.cache), H is $HOME. A Chromium-style browser keeps its profiles in
// C/<dir> with their caches in K/<dir>; a Firefox-style one names its
// profiles in H/<dir>/profiles.ini and caches them in K/<cache dir>.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

enum class Layout { none, chromium, firefox };

struct KnownBrowser {
  std::string_view name;  // display name; also the key the page cleans by
  std::string_view kind;  // "chrome", "opera", "firefox", "ie" or "safari"
  Layout layout = Layout::none;
  std::string_view dir;        // data folder: below C (chromium) or H (firefox)
  std::string_view cache_dir;  // firefox layout: its cache folder below K
  std::span<const std::string_view> programs;  // program names, first found on PATH wins
};

// The 21 rows, in the order that breaks ties in the listing.
std::span<const KnownBrowser> known_browsers();

// The row whose name equals `name` byte for byte; none otherwise.
const KnownBrowser* find_known_browser(std::string_view name);

// The user's folders the table is read against.
struct Places {
  std::string config;  // C
  std::string cache;   // K
  std::string home;    // H
};

// From the environment; none when $HOME is not an absolute path.
std::optional<Places> current_places();

// One cookie or cache store: `rel` below the browser-owned folder `root`.
struct BrowserItem {
  std::string root;
  std::string rel;
  std::string profile;  // the profile it belongs to
  std::string path() const { return root + "/" + rel; }
};

struct BrowserPaths {
  std::vector<BrowserItem> cookie_items;  // need not exist
  std::vector<BrowserItem> cache_items;   // need not exist
  std::vector<std::string> profiles;
  std::vector<std::string> profile_names;  // what each of `profiles` is called, in the same order
  std::vector<std::string> lock_links;  // links a running browser holds ("host-PID" / "addr:+PID")
};

// The items, profiles and lock links of one row. A row without a place here
// has none of them. Reads the file system; changes nothing.
BrowserPaths browser_data_paths(const KnownBrowser& row, const Places& places);

// One profile of a profiles.ini text: its folder below the browser's own
// and the name the user gave it (its Name=, else the folder).
struct IniProfile {
  std::string path;
  std::string name;
  bool operator==(const IniProfile&) const = default;
};

// The profiles of a profiles.ini text: [Profile*] sections with
// IsRelative=1 and a relative Path with no "." or ".." component, in file
// order, each Path once.
std::vector<IniProfile> ini_profiles(std::string_view ini);

// The row's program, the first of its names found on PATH; none otherwise.
std::optional<std::string> find_browser_exe(const KnownBrowser& row);

}  // namespace browser
