#include "platform/detached_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <spdlog/spdlog.h>

#include "platform/env.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

// The one pthread_create of the program (std::thread gives no say over the
// stack): `entry(arg)` on a new thread with a stack of `stack_bytes`,
// detached or left to be joined. 0 or the error number of the failing call.
int start_thread(pthread_t& thread, std::size_t stack_bytes, bool detached, void* (*entry)(void*), void* arg) {
  pthread_attr_t attr;
  if (int err = pthread_attr_init(&attr); err != 0) return err;
  int err = pthread_attr_setstacksize(&attr, stack_bytes);
  if (err == 0 && detached) err = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (err == 0) err = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  return err;
}

void* run_start(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  pthread_setname_np(pthread_self(), start->name.c_str());
  try {
    start->body();
  } catch (const std::exception& e) {
    spdlog::error("thread {}: {}", start->name, e.what());
  } catch (...) {
    spdlog::error("thread {}: non-standard exception", start->name);
  }
  return nullptr;
}

// The stops leave_process runs; never destroyed, as a thread may register
// one while the process ends.
struct Stops {
  std::mutex mutex;
  std::vector<std::function<void()>> list;
};

Stops& stops() {
  static auto* all = new Stops;
  return *all;
}

void run_stops() {
  std::vector<std::function<void()>> list;
  {
    std::lock_guard lock(stops().mutex);
    list.swap(stops().list);
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    try {
      (*it)();
    } catch (...) {
      spdlog::error("a stop at the end of the program threw");
    }
  }
}

}  // namespace

void stop_at_leave(std::function<void()> stop) {
  std::lock_guard lock(stops().mutex);
  stops().list.push_back(std::move(stop));
}

std::expected<void, std::string> spawn_detached_thread(std::string_view name, std::size_t stack_bytes,
                                                       std::function<void()> body) {
  constexpr std::size_t kMaxThreadName = 15;
  auto start = std::make_unique<Start>(Start{std::string(name.substr(0, kMaxThreadName)), std::move(body)});
  pthread_t thread;
  if (int err = start_thread(thread, stack_bytes, true, run_start, start.get()); err != 0)
    return std::unexpected(os_error_text(err));
  start.release();  // the thread owns it now
  return {};
}

std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, std::function<void()> body) {
  struct Run {
    std::function<void()> body;
    std::exception_ptr failure;
  };
  Run run{std::move(body), nullptr};
  auto entry = [](void* arg) -> void* {
    // Caught here and thrown again on the caller's thread after the join.
    auto* owned = static_cast<Run*>(arg);
    try {
      owned->body();
    } catch (...) {
      owned->failure = std::current_exception();
    }
    return nullptr;
  };
  pthread_t thread;
  if (int err = start_thread(thread, stack_bytes, false, entry, &run); err != 0)
    return std::unexpected(os_error_text(err));
  pthread_join(thread, nullptr);
  if (run.failure) std::rethrow_exception(run.failure);
  return {};
}

void leave_process(int code) {
  run_stops();
  // Flush, never shut down: another thread may log after this point, and a
  // logger that is gone would crash it.
  spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& logger) { logger->flush(); });
  // Not fflush(nullptr): that takes the lock of standard input too, which a
  // thread blocked reading it holds.
  std::fflush(stdout);
  std::fflush(stderr);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  std::_Exit(code);
}

}  // namespace platform
