/*
 * Exercises the path a saved window position takes: parsing from JSON, choosing a monitor,
 * clamping to its work area and deciding whether to maximize. The functions are tested separately
 * on plain numbers, so no window or display is needed. Positions are signed and may be negative,
 * sizes are unsigned, and the maximized flag has three states: true, false and not stated.
 */
#include "shell/model/window_bounds.h"

#include <gtest/gtest.h>

namespace {

using bounds::Bounds;
using bounds::Rect;
using nlohmann::json;

Bounds B(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, std::optional<bool> m = std::nullopt) {
  return Bounds{x, y, w, h, m};
}

TEST(WindowBounds, ClampCases) {
  struct Case {
    Bounds saved;
    Rect work;
    Rect want;
  };
  const Rect hd{0, 0, 1920, 1040};
  // The size is first capped to the work area, then reduced by 16 and 39, then raised to at least
  // 900 by 500. So 1400x900 becomes 1384x861, and a height of 520 gives 481, which is raised to
  // 500. The position uses the size before the reduction: x 1800 moves to 1920 - 1400 = 520. On
  // the offset area the lowest y is 40 + 984 - 900 = 124.
  const Case cases[] = {
      {B(100, 50, 1400, 900), hd, {100, 50, 1384, 861}},
      {B(1800, 50, 1400, 900), hd, {520, 50, 1384, 861}},
      {B(-8, -8, 2000, 1100), hd, {0, 0, 1904, 1001}},
      {B(100, 100, 950, 520), hd, {100, 100, 934, 500}},
      {B(100, 100, 1280, 780), {0, 0, 800, 600}, {0, 0, 900, 561}},
      // A work area that does not start at the origin: never left of or above it.
      {B(-3000, -3000, 1400, 900), {1920, 40, 1280, 984}, {1920, 40, 1264, 861}},
      {B(10000, 10000, 1400, 900), {1920, 40, 1280, 984}, {1920, 124, 1264, 861}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.saved.x << "," << c.saved.y << " " << c.saved.w << "x" << c.saved.h);
    Rect got = bounds::clamp_window_bounds(c.saved, c.work, 16, 39);
    EXPECT_EQ(got.x, c.want.x);
    EXPECT_EQ(got.y, c.want.y);
    EXPECT_EQ(got.w, c.want.w);
    EXPECT_EQ(got.h, c.want.h);
  }
}

TEST(WindowBounds, ClampSaturatesAtTheExtremes) {
  // Taking UINT32_MAX from a capped size would wrap around in unsigned arithmetic; the expected
  // 900x500 shows that it stops at zero and the minimum then applies. The extreme position
  // likewise ends at the work area's corner instead of overflowing.
  Bounds huge = B(INT32_MAX, INT32_MAX, UINT32_MAX, UINT32_MAX);
  Rect got = bounds::clamp_window_bounds(huge, {0, 0, 1920, 1040}, UINT32_MAX, UINT32_MAX);
  EXPECT_EQ(got.w, 900u);
  EXPECT_EQ(got.h, 500u);
  EXPECT_EQ(got.x, 0);
  EXPECT_EQ(got.y, 0);
}

TEST(WindowBounds, MaximizeDecision) {
  const Rect hd{0, 0, 1920, 1040};
  // A stated flag decides alone, in both directions. Without one, width and height must both fill
  // the work area: 2000x900 is too low for 1040, and 1000x2000 too narrow for 1920.
  EXPECT_TRUE(bounds::should_maximize(B(0, 0, 2000, 1100), hd));
  EXPECT_FALSE(bounds::should_maximize(B(0, 0, 2000, 900), hd));
  EXPECT_TRUE(bounds::should_maximize(B(0, 0, 1000, 600, true), hd));
  EXPECT_FALSE(bounds::should_maximize(B(0, 0, 2000, 1100, false), hd));
  EXPECT_FALSE(bounds::should_maximize(B(0, 0, 1000, 2000), hd));
}

TEST(WindowBounds, ParseAcceptsObjectsAndArraysOnly) {
  struct Case {
    json value;
    bool usable;
  };
  // Unknown keys are ignored and a null "maximized" counts as absent, but a wrong type or a
  // missing number rejects the whole value. The limits are those of the fields: 3000000000 exceeds
  // a signed 32-bit x, and 4294967296 is one more than an unsigned 32-bit width can hold.
  const Case cases[] = {
      {json{{"x", -8}, {"y", 0}, {"w", 1400}, {"h", 900}}, true},
      {json{{"x", 1}, {"y", 2}, {"w", 1400}, {"h", 900}, {"maximized", nullptr}, {"extra", "ok"}}, true},
      {json::array({1, 2, 1400, 900}), true},
      {json::array({1, 2, 1400, 900, true}), true},
      {json::array({1, 2, 1400}), false},
      {json::array({1, 2, 1400, 900, true, 1}), false},
      {json{{"x", 1}, {"y", 2}, {"w", 1400}}, false},
      {json{{"x", 1.5}, {"y", 2}, {"w", 1400}, {"h", 900}}, false},
      {json{{"x", 1}, {"y", 2}, {"w", -1}, {"h", 900}}, false},
      {json{{"x", 3000000000u}, {"y", 2}, {"w", 1400}, {"h", 900}}, false},
      {json{{"x", 1}, {"y", 2}, {"w", 4294967296u}, {"h", 900}}, false},
      {json{{"x", 1}, {"y", 2}, {"w", 1400}, {"h", 900}, {"maximized", "yes"}}, false},
      {json("1,2,3,4"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(bounds::parse_bounds(c.value).has_value(), c.usable);
  }
  auto b = bounds::parse_bounds(json::array({-5, 7, 1400, 900, false}));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->x, -5);
  EXPECT_EQ(b->maximized, std::optional<bool>(false));
  // The keys come out in alphabetical order because nlohmann::json keeps objects sorted by
  // default.
  EXPECT_EQ(bounds::bounds_json(*b).dump(), R"({"h":900,"maximized":false,"w":1400,"x":-5,"y":7})");
}

TEST(WindowBounds, MonitorByCentreElsePrimary) {
  const bounds::Monitor left{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}};
  const bounds::Monitor right{{1920, 0, 1280, 1024}, {1920, 0, 1280, 984}};
  const bounds::Monitor monitors[] = {left, right};
  // The left edge at 1800 lies on the left monitor, so a choice made by the corner instead of the
  // centre would fail here.
  auto on_right = bounds::choose_monitor(B(1800, 0, 400, 600), monitors, left);  // centre x = 2000
  ASSERT_TRUE(on_right);
  EXPECT_EQ(on_right->area.x, 1920);
  // The centre (5500, 5300) is on neither monitor, so the primary passed as the last argument is
  // returned; without a primary, as below, there is no result.
  auto nowhere = bounds::choose_monitor(B(5000, 5000, 1000, 600), monitors, left);
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->area.x, 0);
  EXPECT_FALSE(bounds::choose_monitor(B(5000, 5000, 1000, 600), monitors, std::nullopt));
}

}  // namespace
