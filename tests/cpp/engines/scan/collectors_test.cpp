/*
 * Checks the two running summaries of a scan, largest files and totals per extension. Files are
 * offered to a capped list that stays sorted by size, and its copies are compared by size alone or
 * by path where ties matter. Extension rows come from direct adds and from a worker's private map
 * merged in before the totals are taken.
 */
#include "engines/scan/collectors.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::uint64_t> sizes_of(const std::vector<scanner::TopFile>& files) {
  std::vector<std::uint64_t> out;
  for (const auto& f : files) out.push_back(f.size);
  return out;
}

TEST(TopFilesList, KeepsTheLargestInDescendingOrder) {
  std::vector<std::uint64_t> sizes(150);
  std::iota(sizes.begin(), sizes.end(), 1);
  // A fixed seed, so a failure can be repeated with the same library.
  std::shuffle(sizes.begin(), sizes.end(), std::mt19937(7));
  scanner::TopFilesList list;
  for (auto s : sizes) list.offer("/f" + std::to_string(s), s, 100);
  auto kept = sizes_of(list.copy());
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front(), 150u);
  EXPECT_EQ(kept.back(), 51u);
  EXPECT_EQ(list.min_size(), 51u);
  list.offer("/same", 51, 100);  // as large as the smallest: not admitted
  EXPECT_EQ(list.copy().back().path, "/f51");
  // Admitted by one byte: 51 drops out and the older 52 stays, so 52 appears twice.
  list.offer("/bigger", 52, 100);
  kept = sizes_of(list.copy());
  EXPECT_EQ(kept.back(), 52u);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), 52u), 2);
  EXPECT_EQ(list.min_size(), 52u);
}

TEST(TopFilesList, SmallListsAdmitAnythingInOrder) {
  scanner::TopFilesList list;
  for (std::uint64_t s : {5, 9, 7, 1}) list.offer("/f", s, 100);
  EXPECT_EQ(sizes_of(list.copy()), (std::vector<std::uint64_t>{9, 7, 5, 1}));
  EXPECT_EQ(list.min_size(), 1u);
  EXPECT_EQ(list.copy().front().size_human, "9 B");

  // A new 8 among 10, 8, 8, 8, 5 lands after the second 8.
  scanner::TopFilesList ties;
  // Distinct paths, since equal sizes alone could not show where the new entry went.
  ties.offer("/a", 10, 100);
  ties.offer("/b", 8, 100);
  ties.offer("/c", 8, 100);
  ties.offer("/d", 8, 100);
  ties.offer("/e", 5, 100);
  ties.offer("/new", 8, 100);
  const auto kept = ties.copy();
  EXPECT_EQ(sizes_of(kept), (std::vector<std::uint64_t>{10, 8, 8, 8, 8, 5}));
  EXPECT_EQ(kept[3].path, "/new");
}

TEST(ExtensionCounters, CountPerKeyAndMerge) {
  scanner::ExtensionCounters counters;
  counters.add("a.TXT", 1);
  counters.add("b.txt", 2);
  counters.add("c", 4);
  scanner::ExtensionMap worker;
  scanner::add_extension_private(worker, "d.txt", 8);
  // 5,000 distinct keys, which with "txt" and "(none)" make the 5,002 rows expected below.
  for (int i = 0; i < 5000; ++i) scanner::add_extension_private(worker, "f.e" + std::to_string(i), 1);
  counters.merge(worker);
  const auto totals = counters.take();
  EXPECT_EQ(totals.at("txt").count, 3u);
  EXPECT_EQ(totals.at("txt").bytes, 11u);
  EXPECT_EQ(totals.at("(none)").count, 1u);
  EXPECT_EQ(totals.at("(none)").bytes, 4u);
  EXPECT_EQ(totals.size(), 5002u);  // no row is ever dropped
  // take() empties the counters, so a second reader finds nothing.
  EXPECT_TRUE(counters.copy().empty());
}

}  // namespace
