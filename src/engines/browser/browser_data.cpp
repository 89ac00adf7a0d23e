#include "engines/browser/browser_data.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "platform/browser_fs.h"
#include "platform/dir_size.h"

namespace browser {
namespace {

// Bytes of an item reached through real folders only; 0 otherwise.
std::uint64_t item_size(const BrowserItem& item) {
  if (platform::probe_below(item.root, item.rel) != platform::ItemState::present) return 0;
  return platform::dir_size_recursive(item.path());
}

std::uint64_t measure(const std::vector<BrowserItem>& items, std::vector<std::string>& present) {
  std::uint64_t total = 0;
  for (const auto& item : items) {
    if (platform::probe_below(item.root, item.rel) != platform::ItemState::present) continue;
    total += platform::dir_size_recursive(item.path());
    present.push_back(item.path());
  }
  return total;
}

bool running(const BrowserPaths& paths) {
  for (const auto& link : paths.lock_links) {
    auto text = platform::read_link_text(link);
    if (!text) continue;
    if (auto pid = lock_pid(*text); pid && platform::process_present(*pid)) return true;
  }
  return false;
}

std::uint64_t clean_items(const std::vector<BrowserItem>& items, const std::optional<std::string>& profile) {
  std::uint64_t freed = 0;
  for (const auto& item : items) {
    if (profile && item.profile != *profile) continue;
    const std::uint64_t before = item_size(item);
    if (platform::probe_below(item.root, item.rel) != platform::ItemState::present) continue;
    (void)platform::remove_below(item.root, item.rel);  // what stays is measured below
    const std::uint64_t after = item_size(item);
    if (before > after) freed += before - after;
  }
  return freed;
}

}  // namespace

std::optional<std::uint64_t> lock_pid(std::string_view link_text) {
  auto mark = link_text.find_last_of("-+");
  if (mark == std::string_view::npos || mark + 1 >= link_text.size()) return std::nullopt;
  auto digits = link_text.substr(mark + 1);
  std::uint64_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

std::vector<BrowserData> scan_browser_data(const Places& places) {
  std::vector<BrowserData> rows;
  for (const auto& row : known_browsers()) {
    BrowserPaths paths = browser_data_paths(row, places);
    BrowserData data;
    data.cookie_size = measure(paths.cookie_items, data.cookie_paths);
    data.cache_size = measure(paths.cache_items, data.cache_paths);
    if (data.cookie_size == 0 && data.cache_size == 0) continue;
    data.total_size = data.cookie_size + data.cache_size;
    data.name = std::string(row.name);
    data.kind = std::string(row.kind);
    data.exe = find_browser_exe(row);
    data.profiles = std::move(paths.profiles);
    rows.push_back(std::move(data));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const BrowserData& a, const BrowserData& b) { return a.total_size > b.total_size; });
  return rows;
}

std::expected<std::uint64_t, std::string> clean_browser_data(const CleanRequest& req,
                                                             const std::optional<Places>& places) {
  const KnownBrowser* row = find_known_browser(req.name);
  if (!row || !places) return std::unexpected(fmt::format(fmt::runtime(kBrowserNotFound), req.name));
  if (!req.cookies && !req.cache) return 0;
  BrowserPaths paths = browser_data_paths(*row, *places);
  if (running(paths)) return std::unexpected(fmt::format(fmt::runtime(kBrowserRunning), req.name));
  std::optional<std::string> profile;
  if (req.profile && !req.profile->empty()) {
    // Only a profile the browser has selects anything; any other text selects nothing.
    if (std::find(paths.profiles.begin(), paths.profiles.end(), *req.profile) == paths.profiles.end()) return 0;
    profile = req.profile;
  }
  std::uint64_t freed = 0;
  if (req.cookies) freed += clean_items(paths.cookie_items, profile);
  if (req.cache) freed += clean_items(paths.cache_items, profile);
  return freed;
}

}  // namespace browser
