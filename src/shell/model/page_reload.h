// When the window loads its page again after the page's process ended. A
// page that keeps dying as it starts (a broken graphics driver) must not be
// reloaded in a tight loop that burns the processors, so each end soon after
// the last reload doubles the wait; a page that ran a while before it ended
// is loaded again at once, however many ends came before. No GTK.
#pragma once

#include <cstdint>
#include <optional>

namespace page_reload {

// A page that ran this long since it was last loaded again died of
// something else than its start: the waits start over.
inline constexpr std::int64_t kSettledMs = 10'000;
inline constexpr std::uint32_t kFirstWaitMs = 1'000;
inline constexpr std::uint32_t kMaxWaitMs = 30'000;

// The ends of the page's process that came soon after a reload, in a row.
struct Backoff {
  int streak = 0;
};

// The wait before loading the page again after its process ended, given
// how long the page ran since it was last loaded again (none when it never
// was). Updates `state`.
std::uint32_t wait_after_end(Backoff& state, std::optional<std::int64_t> ran_ms);

}  // namespace page_reload
