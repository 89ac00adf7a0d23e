// What each thread of a walk is waiting on, and when the walk last moved, so
// the no-progress watchdog can stop a scan stuck in a system call and say
// which call it was. One registry per scan, shared by the monitor and every
// walking thread (and by a walk the monitor abandoned).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/clock.h"

namespace scanner {

// Operation labels, as the time-out text names them.
inline constexpr std::string_view kOpOpenDir = "openat (enumerating directory)";
inline constexpr std::string_view kOpReadDir = "getdents64 (enumerating directory)";
inline constexpr std::string_view kOpBuildTree = "Building directory tree";
inline constexpr std::string_view kOpParallelNext = "swarm next (scan root; internal active directory unknown)";
inline constexpr std::string_view kOpSequentialNext =
    "trek next (last yielded directory; internal active directory unknown)";
inline constexpr std::string_view kOpMetadata = "metadata";
inline constexpr std::string_view kOpFinalize = "Finalizing tree (no native I/O)";

inline constexpr std::string_view kTimeoutPrefix = "TIMEOUT:";
inline constexpr std::size_t kMaxRecordedThreads = 16;

class ActivityRegistry {
 public:
  ActivityRegistry() : base_(platform::monotonic_now()) {}
  // A registry whose clock started at `base` (tests make one look idle).
  explicit ActivityRegistry(platform::MonotonicInstant base) : base_(base) {}

  // Milliseconds from the registry's creation to the walk's last progress.
  // Written by any walking thread, read by the watchdog; no lock.
  std::atomic<std::uint64_t> last_progress_ms{0};

  platform::MonotonicInstant base() const { return base_; }
  std::uint64_t elapsed_ms(platform::MonotonicInstant now) const;
  // Moves last_progress_ms to now. Every walking thread calls this after
  // each system call: the shared value is written only when it changes.
  void mark_progress() {
    const std::uint64_t now = elapsed_ms(platform::monotonic_now());
    if (last_progress_ms.load(std::memory_order_relaxed) != now) last_progress_ms.store(now, std::memory_order_relaxed);
  }

  // Records the calling thread's operation (replacing its previous one); a
  // 17th thread is not recorded.
  void begin(std::string_view path, std::string_view label);
  void end(std::thread::id thread);
  // New label and start instant for the calling thread's operation, same path.
  void relabel(std::string_view label);

  // The time-out text when the walk has been idle for timeout_secs or more;
  // nothing when timeout_secs is 0 or the walk is still moving.
  std::optional<std::string> check_timeout(std::uint64_t timeout_secs, std::string_view root,
                                           platform::MonotonicInstant now) const;

 private:
  // One recorded thread. A thread finds its own slot by its id without a
  // shared lock; the slot's lock is taken by its owner and by check_timeout
  // only, and its path keeps its buffer from one operation to the next.
  struct Slot {
    std::atomic<std::thread::id> owner{};  // no thread: free
    mutable std::mutex lock;
    bool active = false;  // under lock: the fields below describe a running operation
    std::string_view label;  // always one of the constants above
    std::string path;
    platform::MonotonicInstant started;
  };

  Slot* slot_of(std::thread::id thread);
  Slot* claim_slot(std::thread::id thread);

  const platform::MonotonicInstant base_;
  std::array<Slot, kMaxRecordedThreads> slots_;
};

// Removes its thread's operation when it ends or is destroyed. Keeps the
// registry alive, so a guard may outlive the scan's other holders.
class [[nodiscard]] ActivityGuard {
 public:
  ActivityGuard() = default;
  ActivityGuard(std::shared_ptr<ActivityRegistry> registry, std::thread::id thread)
      : registry_(std::move(registry)), thread_(thread) {}
  ActivityGuard(ActivityGuard&& other) noexcept = default;
  ActivityGuard& operator=(ActivityGuard&& other) noexcept;
  ActivityGuard(const ActivityGuard&) = delete;
  ActivityGuard& operator=(const ActivityGuard&) = delete;
  ~ActivityGuard() { end(); }

  void end();

 private:
  std::shared_ptr<ActivityRegistry> registry_;
  std::thread::id thread_;
};

ActivityGuard begin_activity(const std::shared_ptr<ActivityRegistry>& registry, std::string_view path,
                             std::string_view label);
inline void relabel_activity(ActivityRegistry& registry, std::string_view label) { registry.relabel(label); }

// The watchdog: the text to stop with (it starts with kTimeoutPrefix), or
// nothing while the scan may go on.
inline std::optional<std::string> check_scan_timeout(const ActivityRegistry& registry, std::uint64_t timeout_secs,
                                                     std::string_view root) {
  return registry.check_timeout(timeout_secs, root, platform::monotonic_now());
}

}  // namespace scanner
