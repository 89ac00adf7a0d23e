/*
 * Takes SIGTERM, SIGINT and SIGHUP out of normal delivery and hands them to a callback on a
 * dedicated thread, where ordinary code may run.
 */
#include "platform/end_signals.h"

#include <pthread.h>
#include <signal.h>

#include <spdlog/spdlog.h>

#include "platform/detached_thread.h"

namespace platform {

namespace {

constexpr const char* kSignalThread = "vt-signals";
constexpr std::size_t kSignalStack = 128 * 1024;

sigset_t end_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signo : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, signo);
  return set;
}

}  // namespace

std::expected<void, std::string> watch_end_signals(std::function<void(int signo)> on_signal) {
  const sigset_t set = end_signals();
  // Blocked before the thread starts, because new threads inherit the mask. Threads already
  // running keep theirs and could still be ended by these signals.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  auto started = spawn_detached_thread(kSignalThread, kSignalStack, [set, on_signal = std::move(on_signal)] {
    for (;;) {
      int signo = 0;
      if (sigwait(&set, &signo) != 0) continue;
      on_signal(signo);
    }
  });
  if (!started) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return started;
}

}  // namespace platform
