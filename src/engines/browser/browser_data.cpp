/*
 * Measures how many bytes the known browsers keep in cookie and cache stores, and removes chosen
 * stores of one browser. Scan and clean both take their items from browser_data_paths, so they
 * address the same pairs of root and relative path. The scan flattens the items of all browsers
 * into one list, measures it on several threads, then cuts the sizes apart again by a running
 * offset. The clean refuses while a profile lock names a live process, and otherwise works item by
 * item on the calling thread.
 */
#include "engines/browser/browser_data.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <thread>

#include <fmt/format.h>

#include "core/thread_budget.h"
#include "platform/browser_fs.h"
#include "platform/dir_size.h"

namespace browser {
namespace {

// Bytes of an item reached through real folders only; 0 otherwise.
std::uint64_t item_size(const BrowserItem& item) {
  if (platform::probe_below(item.root, item.rel) != platform::ItemState::present) return 0;
  return platform::dir_size_recursive(item.path());
}

// What one item held when it was measured; none when it was not reachable.
using Measured = std::optional<std::uint64_t>;

// Measures every item once, spread over a few threads (a browser's caches
// can hold tens of thousands of files each); each thread writes only the
// slots of the items it took.
std::vector<Measured> measure_all(const std::vector<const BrowserItem*>& items) {
  // One slot per item exists before a thread starts, so the vector never reallocates while threads
  // write to different elements of it.
  std::vector<Measured> sizes(items.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The shared counter gives each index to one thread only, and a thread that drew small items
    // simply comes back for more.
    for (std::size_t i = next++; i < items.size(); i = next++) {
      // An exception leaving a thread's function would end the whole process, so it is caught per
      // item and the thread goes on with the next.
      try {
        if (platform::probe_below(items[i]->root, items[i]->rel) == platform::ItemState::present)
          sizes[i] = platform::dir_size_recursive(items[i]->path());
      } catch (...) {
        sizes[i] = std::nullopt;  // out of memory mid-walk: the item counts as unreadable
      }
    }
  };
  // The calling thread works too, hence one less: 4 scan workers and 10 items start 3 helpers.
  // With no items nothing is subtracted, which keeps the unsigned value from wrapping.
  const std::size_t helpers = std::min<std::size_t>(core::scan_workers(), items.size()) - (items.empty() ? 0 : 1);
  {
    // The threads live in this inner block because their destructors join: past its end every slot
    // is written and `sizes` can be returned.
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
  }
  return sizes;
}

// The total of `items`, whose sizes start at `first` in `sizes`; the paths
// of those that were reached go to `present`.
std::uint64_t sum_items(const std::vector<BrowserItem>& items, const std::vector<Measured>& sizes, std::size_t first,
                        std::vector<std::string>& present) {
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // An empty slot is not the same as a measured 0: a reachable store of zero bytes still has its
    // path listed.
    if (!sizes[first + i]) continue;
    total += *sizes[first + i];
    present.push_back(items[i].path());
  }
  return total;
}

// A lock whose process is gone does not count, so a link left behind by a crash does not block a
// clean. Links that cannot be read or hold no process id are passed over.
bool running(const BrowserPaths& paths) {
  for (const auto& link : paths.lock_links) {
    auto text = platform::read_link_text(link);
    if (!text) continue;
    if (auto pid = lock_pid(*text); pid && platform::process_present(*pid)) return true;
  }
  return false;
}

std::uint64_t clean_items(const std::vector<BrowserItem>& items, const std::optional<std::string>& profile,
                          const RemoveBelow& remove) {
  std::uint64_t freed = 0;
  for (const auto& item : items) {
    // Without a profile every item passes; with one, the text must equal the item's profile
    // exactly.
    if (profile && item.profile != *profile) continue;
    if (platform::probe_below(item.root, item.rel) != platform::ItemState::present) continue;
    const std::uint64_t before = platform::dir_size_recursive(item.path());
    (void)remove(item.root, item.rel);  // what stays is measured below
    // item_size gives 0 for an item that is gone, so a full removal counts whole and a partial one
    // by its difference: 500 before and 120 left adds 380.
    const std::uint64_t after = item_size(item);
    // A store may grow between the two measurements; the unsigned difference would then wrap to a
    // huge number, so growth adds nothing.
    if (before > after) freed += before - after;
  }
  return freed;
}

}  // namespace

std::optional<std::uint64_t> lock_pid(std::string_view link_text) {
  // Searching from the end lets a host name hold dashes itself: "my-pc-4312" gives 4312.
  auto mark = link_text.find_last_of("-+");
  if (mark == std::string_view::npos || mark + 1 >= link_text.size()) return std::nullopt;
  auto digits = link_text.substr(mark + 1);
  std::uint64_t pid = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // The number must reach the end of the text, so "12a" is refused, as is one too large for 64
  // bits.
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return pid;
}

std::vector<BrowserData> scan_browser_data(const Places& places) {
  const auto table = known_browsers();
  std::vector<BrowserPaths> paths;
  std::vector<const BrowserItem*> items;
  paths.reserve(table.size());  // items point into these
  for (const auto& row : table) {
    paths.push_back(browser_data_paths(row, places));
    // Cookies go in before caches, browser by browser; the loop that advances `first` below relies
    // on exactly this order.
    for (const auto& item : paths.back().cookie_items) items.push_back(&item);
    for (const auto& item : paths.back().cache_items) items.push_back(&item);
  }
  const std::vector<Measured> sizes = measure_all(items);
  std::vector<BrowserData> rows;
  std::size_t first = 0;
  for (std::size_t b = 0; b < table.size(); ++b) {
    BrowserData data;
    data.cookie_size = sum_items(paths[b].cookie_items, sizes, first, data.cookie_paths);
    // The offset moves on before the `continue` below, so a browser left out still uses up its
    // slots. The first row, with 8 cookie and 16 cache items, takes slots 0 to 7 and 8 to 23.
    first += paths[b].cookie_items.size();
    data.cache_size = sum_items(paths[b].cache_items, sizes, first, data.cache_paths);
    first += paths[b].cache_items.size();
    // Leaving here also spares browsers without data the PATH search and the lock check.
    if (data.cookie_size == 0 && data.cache_size == 0) continue;
    data.total_size = data.cookie_size + data.cache_size;
    data.name = std::string(table[b].name);
    data.kind = std::string(table[b].kind);
    data.exe = find_browser_exe(table[b]);
    data.profiles = std::move(paths[b].profiles);
    data.profile_names = std::move(paths[b].profile_names);
    data.running = running(paths[b]);
    rows.push_back(std::move(data));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const BrowserData& a, const BrowserData& b) { return a.total_size > b.total_size; });
  return rows;
}

std::expected<std::uint64_t, std::string> clean_browser_data(const CleanRequest& req,
                                                             const std::optional<Places>& places,
                                                             const RemoveBelow& remove) {
  const KnownBrowser* row = find_known_browser(req.name);
  // Without known folders the answer is the same "not found" text as for an unknown name.
  if (!row || !places) return std::unexpected(fmt::format(fmt::runtime(kBrowserNotFound), req.name));
  if (!req.cookies && !req.cache) return 0;
  BrowserPaths paths = browser_data_paths(*row, *places);
  // All locks of the browser are checked, even when one profile is asked for, so another profile
  // in use also stops the clean.
  if (running(paths)) return std::unexpected(fmt::format(fmt::runtime(kBrowserRunning), req.name));
  std::optional<std::string> profile;
  if (req.profile && !req.profile->empty()) {
    // Only a profile the browser has selects anything; any other text selects nothing.
    if (std::find(paths.profiles.begin(), paths.profiles.end(), *req.profile) == paths.profiles.end()) return 0;
    profile = req.profile;
  }
  std::uint64_t freed = 0;
  if (req.cookies) freed += clean_items(paths.cookie_items, profile, remove);
  if (req.cache) freed += clean_items(paths.cache_items, profile, remove);
  return freed;
}

}  // namespace browser
