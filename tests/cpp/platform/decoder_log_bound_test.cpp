// The share of the program's log the decoders' lines may take: a second's
// worth at once, refilled as time passes, never more than a second's worth
// saved up, and nothing refilled by a clock read out of order.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/linux/decoder_lanes.h"

namespace {

using platform::decoder_pool::LogBound;
using std::chrono::milliseconds;

TEST(DecoderLogBound, TakesASecondsWorthAndRefillsWithTime) {
  struct Step {
    milliseconds at;
    std::size_t bytes;
    bool admitted;
  };
  constexpr std::size_t kCost = LogBound::kLineCost;
  // 1,000 bytes a second; a line costs its bytes and kCost.
  const std::vector<Step> steps = {
      {milliseconds(0), 500 - kCost, true},     // half the room
      {milliseconds(0), 500 - kCost, true},     // the rest
      {milliseconds(0), 0, false},              // none left, not even for an empty line
      {milliseconds(100), 100 - kCost, true},   // a tenth of a second refilled a tenth
      {milliseconds(100), 0, false},
      {milliseconds(10000), 1000 - kCost, true},  // ten seconds refill one second's worth, no more
      {milliseconds(10000), 1, false},
      {milliseconds(9000), 0, false},           // a clock read out of order refills nothing
      {milliseconds(20000), 1001 - kCost, false},  // a line past a second's worth never fits
      {milliseconds(20000), 1000 - kCost, true},   // and takes nothing from the room
  };
  LogBound bound(1000);
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(bound.admit(steps[i].bytes, start + steps[i].at), steps[i].admitted);
  }
}

}  // namespace
