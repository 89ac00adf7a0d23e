// The two collectors fed with every measured file: the N largest files,
// largest first, and files and bytes per extension. The arena sink holds
// them for every thread of one walk until finalize_tree takes them.
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engines/scan/tree.h"

namespace scanner {

class TopFilesList {
 public:
  // Adds the file when it belongs among the `limit` largest. Most files are
  // turned away by one look at min_size and the count, without searching or
  // formatting anything.
  void offer(std::string_view path, std::uint64_t size, std::uint64_t limit);
  std::vector<TopFile> take();  // empties the list
  std::vector<TopFile> copy() const;
  std::uint64_t min_size() const { return min_size_.load(std::memory_order_relaxed); }
  // False when offer() would certainly turn the file away, so a caller can
  // skip building its path. A stale answer only costs that work.
  bool might_admit(std::uint64_t size, std::uint64_t limit) const {
    return size > min_size() || count_.load(std::memory_order_relaxed) < limit;
  }

 private:
  mutable std::mutex lock_;
  std::vector<TopFile> entries_;
  std::atomic<std::uint64_t> min_size_{0};
  std::atomic<std::uint64_t> count_{0};
};

struct ExtensionTotals {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
};

// Looked up by string_view, so counting a file copies no key once its
// extension has a row.
struct ExtensionKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using ExtensionMap = std::unordered_map<std::string, ExtensionTotals, ExtensionKeyHash, std::equal_to<>>;

class ExtensionCounters {
 public:
  void add(std::string_view file_name, std::uint64_t size);
  // Adds a worker's private counters in one go.
  void merge(const ExtensionMap& totals);
  ExtensionMap take();
  ExtensionMap copy() const;

 private:
  mutable std::mutex lock_;
  ExtensionMap totals_;
};

// Counts into a map owned by one thread, with no lock (a sink lane's).
void add_extension_private(ExtensionMap& totals, std::string_view name, std::uint64_t size);

}  // namespace scanner
