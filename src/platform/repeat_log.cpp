/*
 * Holds back repeats of the latest text only, so two failures that alternate are both logged every
 * time.
 */
#include "platform/repeat_log.h"

#include <fmt/format.h>

namespace platform {

std::optional<std::size_t> RepeatLog::log_now(const std::string& what, Clock::time_point now) {
  std::lock_guard hold(mutex_);
  if (what == last_ && now - logged_at_ < kQuietFor) {
    ++unlogged_;
    return std::nullopt;
  }
  // Taken before last_ and unlogged_ are overwritten; a different text discards the old count.
  const std::size_t before = what == last_ ? unlogged_ : 0;
  last_ = what;
  logged_at_ = now;
  unlogged_ = 0;
  return before;
}

std::string repeats_note(std::size_t unlogged) {
  if (unlogged == 0) return {};
  return fmt::format(" (the same {} more time{} since it was last logged)", unlogged, unlogged == 1 ? "" : "s");
}

}  // namespace platform
