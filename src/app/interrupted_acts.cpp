/*
 * Hands the repair to a detached thread and drops the spawn result, so the caller gets no outcome
 * and nothing to join.
 */
#include "app/interrupted_acts.h"

#include <cstddef>

#include "engines/acts/entries.h"
#include "platform/detached_thread.h"

namespace app {
namespace {

constexpr const char* kThreadName = "vt-act-repair";
constexpr std::size_t kStack = 256 * 1024;

}  // namespace

void start_act_repair() {
  (void)platform::spawn_detached_thread(kThreadName, kStack, [] { entries::finish_interrupted_acts(); });
}

}  // namespace app
