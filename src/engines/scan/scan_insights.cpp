/*
 * Sums up a finished scan from its node array. One pass sorts the nodes that are not directories
 * into age buckets; another ranks the directories by size and keeps the largest that do not lie
 * inside one already kept. Percentages are shares of the size of node 0, the root, and come out as
 * 0 when there are no nodes.
 */
#include "engines/scan/scan_insights.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engines/scan/scan_query.h"
#include "core/size_text.h"

namespace scan {

namespace {

constexpr std::uint64_t kDaySecs = 86'400;
// Months are a fixed 30 days, so the limits do not follow the calendar.
constexpr std::uint64_t kOneMonthSecs = 30 * kDaySecs;
constexpr std::uint64_t kSixMonthsSecs = 180 * kDaySecs;
constexpr std::uint64_t kOneYearSecs = 365 * kDaySecs;

struct AgeBucket {
  std::string_view key;
  std::uint64_t count = 0;
  std::uint64_t size = 0;
};

// The values index the bucket array in scan_insights, so both must keep the same order.
enum Bucket : std::size_t { kLt1m, k1m6m, k6m12m, kGt1y, kUnknown };

std::size_t bucket_of(std::uint64_t mtime, std::uint64_t now) {
  if (mtime == 0) return kUnknown;
  // An mtime ahead of the clock counts as age 0 instead of wrapping to a huge unsigned number. An
  // age of exactly 30 days, 2,592,000 seconds, is no longer below the first limit and falls in
  // k1m6m.
  std::uint64_t age = now >= mtime ? now - mtime : 0;
  if (age < kOneMonthSecs) return kLt1m;
  if (age < kSixMonthsSecs) return k1m6m;
  if (age < kOneYearSecs) return k6m12m;
  return kGt1y;
}

// True when an ancestor of `index` (at most kMaxPathDepth of them, the root
// not counted) was chosen already.
bool under_chosen(std::span<const scanner::TreeNode> nodes, std::uint32_t index,
                  const std::unordered_set<std::uint32_t>& chosen) {
  std::uint32_t p = nodes[index].parent;
  for (std::size_t examined = 0; p != 0; ++examined) {
    // A parent outside the array or a chain beyond the cap counts as not under a chosen folder;
    // the cap also ends a cycle of parents.
    if (p >= nodes.size() || examined >= kMaxPathDepth) return false;
    if (chosen.contains(p)) return true;
    p = nodes[p].parent;
  }
  return false;
}

std::vector<std::uint32_t> choose_top_dirs(std::span<const scanner::TreeNode> nodes) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> candidates;
  for (std::uint32_t i = 1; i < nodes.size(); ++i)
    if (nodes[i].node_type == scanner::kNodeDirectory && nodes[i].size > 0) candidates.emplace_back(nodes[i].size, i);
  // Largest first; equal sizes by arena index, so the choice is the same on
  // every run and a parent (smaller index) comes before a subfolder of the
  // same size and keeps it out.
  std::sort(candidates.begin(), candidates.end(),
            [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });

  std::vector<std::uint32_t> order;
  std::unordered_set<std::uint32_t> chosen;
  for (const auto& [size, index] : candidates) {
    if (order.size() >= kTopDirsLimit) break;
    // With A at 100, A/B at 80 and C at 50, A is kept, B is skipped as lying inside it, and C is
    // kept. A direct child of the root needs no check, since the root is never a candidate.
    if (!order.empty() && nodes[index].parent != 0 && under_chosen(nodes, index, chosen)) continue;
    order.push_back(index);
    chosen.insert(index);
  }
  return order;
}

FolderShare top_dir_row(const ScanResult& result, std::uint32_t index, std::uint64_t total) {
  const auto& node = result.nodes[index];
  return FolderShare{.idx = index,
                     .name = std::string(result.name_of(index)),
                     .path = node_full_path(result, index),
                     .size = node.size,
                     .size_human = core::format_size_human(node.size),
                     .pct = percent_of(node.size, total),
                     .files = node.file_count,
                     .dirs = node.dir_count};
}

}  // namespace

double percent_of(std::uint64_t part, std::uint64_t total) {
  if (total == 0) return 0.0;
  // Scaling by 1000 before rounding keeps one decimal: 1 of 16 gives 62.5, which rounds to 63 and
  // returns 6.3.
  return std::round(static_cast<double>(part) / static_cast<double>(total) * 1000.0) / 10.0;
}

ScanInsights scan_insights(const ScanResult& result, std::uint64_t now_unix) {
  std::span<const scanner::TreeNode> nodes = result.nodes;
  std::uint64_t total = nodes.empty() ? 0 : nodes[0].size;

  std::array<AgeBucket, 5> buckets{{{"lt_1m"}, {"1m_6m"}, {"6m_12m"}, {"gt_1y"}, {"unknown"}}};
  for (const auto& node : nodes) {
    if (node.node_type == scanner::kNodeDirectory) continue;
    auto& b = buckets[bucket_of(node.mtime, now_unix)];
    ++b.count;
    b.size += node.size;
  }

  ScanInsights insights;
  insights.total_size = total;
  for (auto index : choose_top_dirs(nodes)) insights.top_dirs.push_back(top_dir_row(result, index, total));
  // An empty bucket gives no row, but one holding only zero-size files does.
  for (const auto& b : buckets)
    if (b.count != 0 || b.size != 0) insights.ages.push_back(AgeShare{b.key, b.count, b.size, percent_of(b.size, total)});
  const auto& old = buckets[kGt1y];
  insights.old_files = OldFiles{old.count, old.size, percent_of(old.size, total)};
  return insights;
}

}  // namespace scan
