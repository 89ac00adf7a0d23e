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
  // The headless driver's stand-in for a kill at a step of a restore: with
  // n > 0 a restore ends the process at once (_exit, kRestoreStopExit) at its
  // n-th step hook point, nothing taken back and its journal left for the
  // next listing. Set only by the driver, from VANTOREL_DRIVER_RESTORE_STOP;
  // 0 (off) everywhere else.
  int restore_stop = 0;
};

// The exit code of a driver ended by `restore_stop`.
inline constexpr int kRestoreStopExit = 86;

}  // namespace cmds
