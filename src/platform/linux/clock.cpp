/*
 * Gives the system clock's time since the Unix epoch, cut to whole seconds.
 */
#include "platform/clock.h"

namespace platform {

std::uint64_t unix_seconds_now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace platform
