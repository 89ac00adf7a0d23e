#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/model/page_reload.h"

namespace {

using page_reload::kSettledMs;

// Each row: how long the page ran since its last reload when its process
// ended (none: never reloaded), and the wait that end gives. Rows run in
// order on one state, as the ends of one window's page.
TEST(PageReload, WaitsGrowOnlyWhileThePageDiesAsItStarts) {
  struct End {
    std::optional<std::int64_t> ran_ms;
    std::uint32_t wait_ms;
  };
  const std::vector<End> ends = {
      {std::nullopt, 0},          // the first end: at once
      {500, 1'000},               // dead again as it started: the waits double
      {800, 2'000},
      {kSettledMs - 1, 4'000},
      {300, 8'000},
      {300, 16'000},
      {300, 30'000},              // the cap
      {300, 30'000},
      {kSettledMs, 0},            // it ran a while: at once, and the waits start over
      {400, 1'000},
      {20'000, 0},                // ends spaced out, each after a run: never a wait
      {20'000, 0},
      {20'000, 0},
  };
  page_reload::Backoff state;
  for (std::size_t i = 0; i < ends.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page_reload::wait_after_end(state, ends[i].ran_ms), ends[i].wait_ms);
  }
}

}  // namespace
