/*
 * Keeps the largest files in descending order and sums files and bytes per extension. Shared state
 * sits behind a lock, with atomics mirroring the list's smallest size and length for checks made
 * without it. A thread can also count extensions in a map of its own, which merge later adds to
 * the shared one.
 */
#include "engines/scan/collectors.h"

#include "engines/scan/scan_rules.h"
#include "core/size_text.h"

namespace scanner {

namespace {

// Position of a new entry among sizes in descending order: after every larger
// entry, before every smaller one.
std::size_t insertion_point(const std::vector<TopFile>& entries, std::uint64_t size) {
  if (entries.empty()) return 0;
  // Narrows to the last entry not smaller than size, or index 0 if there is none. For sizes 90,
  // 50, 50, 10 and a new 50, base moves to 2 and stays, so the new entry goes just before the last
  // equal one.
  std::size_t base = 0;
  std::size_t len = entries.size();
  while (len > 1) {
    const std::size_t half = len / 2;
    const std::size_t mid = base + half;
    if (entries[mid].size >= size) base = mid;
    len -= half;
  }
  return entries[base].size > size ? base + 1 : base;
}

}  // namespace

void TopFilesList::offer(std::string_view path, std::uint64_t size, std::uint64_t limit) {
  if (size <= min_size_.load(std::memory_order_relaxed)) {
    std::lock_guard hold(lock_);
    if (entries_.size() >= limit) return;
  }
  std::lock_guard hold(lock_);
  // Checked again under the lock, as another thread may have raised the smallest size meanwhile. A
  // tie with the smallest of a full list is turned away.
  if (entries_.size() >= limit && size <= min_size_.load(std::memory_order_relaxed)) return;
  // With a limit of 0 the smallest size stays 0, so a nonzero size gets past both checks above.
  if (limit == 0) return;
  const std::size_t at = insertion_point(entries_, size);
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at),
                  TopFile{std::string(path), size, core::format_size_human(size)});
  if (entries_.size() > limit) entries_.resize(limit);
  min_size_.store(entries_.empty() ? 0 : entries_.back().size, std::memory_order_relaxed);
  count_.store(entries_.size(), std::memory_order_relaxed);
}

std::vector<TopFile> TopFilesList::take() {
  std::lock_guard hold(lock_);
  min_size_.store(0, std::memory_order_relaxed);
  count_.store(0, std::memory_order_relaxed);
  std::vector<TopFile> out = std::move(entries_);
  entries_.clear();
  return out;
}

std::vector<TopFile> TopFilesList::copy() const {
  std::lock_guard hold(lock_);
  return entries_;
}

void add_extension_private(ExtensionMap& totals, std::string_view name, std::uint64_t size) {
  std::string lowered;
  const std::string_view key = extension_key(name, lowered);
  auto row_at = totals.find(key);
  if (row_at == totals.end()) row_at = totals.emplace(std::string(key), ExtensionTotals{}).first;
  ExtensionTotals& row = row_at->second;
  row.count += 1;
  row.bytes += size;
}

void ExtensionCounters::add(std::string_view file_name, std::uint64_t size) {
  std::string key = file_extension(file_name);
  std::lock_guard hold(lock_);
  ExtensionTotals& row = totals_[std::move(key)];
  row.count += 1;
  row.bytes += size;
}

// The source map is left unchanged, so merging it twice would count its files twice.
void ExtensionCounters::merge(const ExtensionMap& totals) {
  std::lock_guard hold(lock_);
  for (const auto& [key, row] : totals) {
    ExtensionTotals& mine = totals_[key];
    mine.count += row.count;
    mine.bytes += row.bytes;
  }
}

ExtensionMap ExtensionCounters::take() {
  std::lock_guard hold(lock_);
  ExtensionMap out = std::move(totals_);
  totals_.clear();
  return out;
}

ExtensionMap ExtensionCounters::copy() const {
  std::lock_guard hold(lock_);
  return totals_;
}

}  // namespace scanner
