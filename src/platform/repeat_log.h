// A failure that repeats is logged once, then again with how many times it
// came meanwhile: a program whose picture decoder cannot start fails every
// picture the page asks for, and the log would say the same hundreds of
// times. Pure; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class RepeatLog {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest a repeated failure goes unlogged.
  static constexpr std::chrono::seconds kQuietFor{60};

  // Whether the failure `what` (its text without what changes from one
  // time to the next) is logged now: the first time, when another failure
  // came since, or once kQuietFor has passed since it was last logged.
  // When it is, how many times it came unlogged before (0 for none).
  std::optional<std::size_t> log_now(const std::string& what, Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  std::string last_;
  Clock::time_point logged_at_{};
  std::size_t unlogged_ = 0;
};

// " (the same N more times since)" for N unlogged repeats; "" for none.
std::string repeats_note(std::size_t unlogged);

}  // namespace platform
