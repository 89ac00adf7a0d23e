// Listing the browsers' cookie and cache stores with their sizes, and
// removing the chosen ones. Blocking: blocking-pool jobs only. Nothing is
// shared between calls; the file system may change under a call.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/browser/browser_table.h"

namespace browser {

inline constexpr std::string_view kBrowserNotFound = "Browser not found: {}";
inline constexpr std::string_view kBrowserRunning = "{} is running. Close it and try again.";

// One listed browser.
struct BrowserData {
  std::string name;
  std::string kind;
  std::optional<std::string> exe;
  std::uint64_t cookie_size = 0;
  std::uint64_t cache_size = 0;
  std::uint64_t total_size = 0;
  std::vector<std::string> cookie_paths;  // the items that exist, raw bytes
  std::vector<std::string> cache_paths;
  std::vector<std::string> profiles;       // profile folders: what a clean names
  std::vector<std::string> profile_names;  // what each is called, in the same order
  bool running = false;  // a live process holds one of its profile locks
};

// Every browser holding at least one byte of cookies or cache, largest total
// first; equal totals keep the table's order. An item reached only through a
// link on the way counts 0 and is not listed.
std::vector<BrowserData> scan_browser_data(const Places& places);

struct CleanRequest {
  std::string name;
  bool cookies = false;
  bool cache = false;
  std::optional<std::string> profile;  // none or "": every profile
};

// Removes the chosen stores of one browser and gives the bytes that went
// (per item: its size before less what is left after). A profile text that
// is not one of the browser's profiles selects nothing. Errors:
// "Browser not found: {name}" and "{name} is running. Close it and try
// again." (nothing removed).
// Each item is removed through `remove` (the one remover,
// engines/acts/entries.h, handed in by the command): `root` and the item's
// path below it, no link followed on the way.
using RemoveBelow = std::function<std::expected<void, int>(const std::string& root, std::string_view rel)>;
std::expected<std::uint64_t, std::string> clean_browser_data(const CleanRequest& req,
                                                             const std::optional<Places>& places,
                                                             const RemoveBelow& remove);

// The process id a lock link's text names: the digits after the last "-"
// ("host-PID") or "+" ("addr:+PID"); none when there are no such digits.
std::optional<std::uint64_t> lock_pid(std::string_view link_text);

}  // namespace browser
