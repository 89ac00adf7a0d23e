// What a command gets besides its call: the shared state, the window side and
// the blocking pool. Copied freely; the pointees outlive every command.
#pragma once

#include <memory>

#include "ipc/blocking_pool.h"
#include "ipc/host.h"
#include "sessions/app_state.h"

namespace cmds {

struct CommandContext {
  std::shared_ptr<sessions::AppState> state;
  ipc::Host* host = nullptr;
  ipc::BlockingPool* pool = nullptr;
};

}  // namespace cmds
