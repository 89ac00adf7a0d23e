#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/repeat_log.h"

namespace {

using Clock = platform::RepeatLog::Clock;

// A failure that comes 176 times in 10 s is logged once; it is logged again
// with its count once the quiet time has passed, or when another failure
// came between.
TEST(RepeatLog, ARepeatedFailureIsLoggedOnceWithACount) {
  platform::RepeatLog log;
  const auto start = Clock::time_point{} + std::chrono::hours(1);
  auto at = [&](double seconds) { return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)); };
  int logged = 0;
  for (int i = 0; i < 176; ++i)
    if (log.log_now("could not start: no sandbox", at(i * 10.0 / 176))) ++logged;
  EXPECT_EQ(logged, 1);
  const std::vector<std::pair<std::pair<std::string, double>, std::string>> then = {
      {{"could not start: no sandbox", 59}, "not logged"},
      {{"could not start: no sandbox", 61}, "logged after 176"},
      {{"could not start: no sandbox", 62}, "not logged"},
      {{"could not start: missing", 63}, "logged after 0"},
      {{"could not start: no sandbox", 64}, "logged after 0"},
  };
  for (const auto& [when, expected] : then) {
    SCOPED_TRACE(when.first + " at " + std::to_string(when.second));
    auto got = log.log_now(when.first, at(when.second));
    EXPECT_EQ(got ? "logged after " + std::to_string(*got) : std::string("not logged"), expected);
  }
  EXPECT_EQ(platform::repeats_note(0), "");
  EXPECT_EQ(platform::repeats_note(1), " (the same 1 more time since it was last logged)");
  EXPECT_EQ(platform::repeats_note(176), " (the same 176 more times since it was last logged)");
}

}  // namespace
