// What a command gets besides its call: the shared state, the window side and
// the blocking pool. Copied freely; the pointees outlive every command.
#pragma once

#include <memory>

#include "ipc/blocking_pool.h"
#include "ipc/host.h"

namespace sessions {
struct AppState;  // the wire carries it; only the commands look inside
}

namespace ipc {

struct CommandContext {
  std::shared_ptr<sessions::AppState> state;
  Host* host = nullptr;
  BlockingPool* pool = nullptr;
};

}  // namespace ipc
