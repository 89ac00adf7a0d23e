#include "shell/model/page_reload.h"

#include <algorithm>

namespace page_reload {

std::uint32_t wait_after_end(Backoff& state, std::optional<std::int64_t> ran_ms) {
  const bool soon = ran_ms && *ran_ms < kSettledMs;
  state.streak = soon ? state.streak + 1 : 0;
  if (state.streak == 0) return 0;
  // 1 s, 2 s, 4 s, ... up to the cap; the shift stops growing once past it.
  constexpr int kLastDoubling = 5;
  const std::uint32_t wait = kFirstWaitMs << std::min(state.streak - 1, kLastDoubling);
  return std::min(kMaxWaitMs, wait);
}

}  // namespace page_reload
