/*
 * Keeps a fixed table in which walking threads note their current operation, and builds the
 * time-out text from it. begin_activity takes a slot and returns a guard whose end frees it;
 * relabel changes the operation in between. A slot's atomic owner settles who holds it and its
 * lock protects the other fields, so the watchdog can read while threads work. Progress is a
 * separate atomic: noting an operation does not count as progress.
 */
#include "engines/scan/activity.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

namespace scanner {

namespace {

std::uint64_t whole_ms(platform::MonotonicInstant from, platform::MonotonicInstant to) {
  // A start later than `to` counts as 0, because the negative difference would turn into a huge
  // unsigned number.
  if (to < from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

constexpr std::string_view kTimeoutText =
    "TIMEOUT: scan made no progress for {}s and was stopped. {}. Directory enumeration does not identify an exact "
    "blocked file. A pending UAC prompt cannot be determined from these diagnostics. An underlying OS call may "
    "remain pending until it returns.";

}  // namespace

std::uint64_t ActivityRegistry::elapsed_ms(platform::MonotonicInstant now) const { return whole_ms(base_, now); }

ActivityRegistry::Slot* ActivityRegistry::slot_of(std::thread::id thread) {
  for (Slot& slot : slots_) {
    if (slot.owner.load(std::memory_order_acquire) == thread) return &slot;
  }
  return nullptr;
}

ActivityRegistry::Slot* ActivityRegistry::claim_slot(std::thread::id thread) {
  for (Slot& slot : slots_) {
    // A default-constructed id stands for no thread. The exchange succeeds only on a free slot, so
    // two threads racing for the same one cannot both get it; the loser tries the next.
    std::thread::id free;
    if (slot.owner.compare_exchange_strong(free, thread, std::memory_order_acq_rel)) return &slot;
  }
  return nullptr;
}

void ActivityRegistry::begin(std::string_view path, std::string_view label) {
  const auto me = std::this_thread::get_id();
  Slot* slot = slot_of(me);
  if (slot == nullptr) slot = claim_slot(me);
  if (slot == nullptr) return;  // every slot is taken by another thread
  std::lock_guard hold(slot->lock);
  // Only a view is stored, so the label's text must outlive the operation, as the constants do.
  // The path is copied.
  slot->label = label;
  slot->path.assign(path);
  slot->started = platform::monotonic_now();
  slot->active = true;
}

// Takes the thread's id instead of asking for the current one, so a guard moved to another thread
// still frees the slot it was made for.
void ActivityRegistry::end(std::thread::id thread) {
  Slot* slot = slot_of(thread);
  if (slot == nullptr) return;
  {
    std::lock_guard hold(slot->lock);
    // Cleared before the owner is released. In the other order a new thread could claim the slot
    // and have its fresh operation switched off here.
    slot->active = false;
  }
  slot->owner.store(std::thread::id{}, std::memory_order_release);
}

void ActivityRegistry::relabel(std::string_view label) {
  Slot* slot = slot_of(std::this_thread::get_id());
  if (slot == nullptr) return;
  std::lock_guard hold(slot->lock);
  if (!slot->active) return;
  slot->label = label;
  // The start is reset too, so the seconds reported belong to the new label and not to the whole
  // stay on this path.
  slot->started = platform::monotonic_now();
}

std::optional<std::string> ActivityRegistry::check_timeout(std::uint64_t timeout_secs, std::string_view root,
                                                           platform::MonotonicInstant now) const {
  if (timeout_secs == 0) return std::nullopt;
  const std::uint64_t elapsed = elapsed_ms(now);
  const std::uint64_t last = last_progress_ms.load(std::memory_order_relaxed);
  // Another thread may mark progress after `now` was taken, which makes `last` the larger; that
  // counts as no idle time.
  const std::uint64_t idle = elapsed > last ? elapsed - last : 0;
  // Reaching the limit is enough: with 60 s allowed, progress at 1,000 ms and a check at 61,000 ms
  // gives 60,000 idle, which times out.
  if (idle < timeout_secs * 1000) return std::nullopt;

  std::vector<std::string> items;
  for (const Slot& slot : slots_) {
    // Each slot is locked only while it is read, so the list is not one snapshot of all threads,
    // and a thread waits at most for its own slot to be read.
    std::lock_guard hold(slot.lock);
    if (!slot.active) continue;
    items.push_back(
        fmt::format("{} at {} ({}s in operation)", slot.label, slot.path, whole_ms(slot.started, now) / 1000));
  }
  std::string details;
  if (items.empty()) {
    details = fmt::format("No active native operation recorded; scan root {}", root);
  } else {
    // Sorted as text, so the order does not depend on which slot a thread happened to get.
    std::ranges::sort(items);
    details = fmt::format("Active operations: {}", fmt::join(items, "; "));
  }
  return fmt::format(fmt::runtime(kTimeoutText), timeout_secs, details);
}

ActivityGuard& ActivityGuard::operator=(ActivityGuard&& other) noexcept {
  if (this != &other) {
    end();
    registry_ = std::move(other.registry_);
    thread_ = other.thread_;
  }
  return *this;
}

void ActivityGuard::end() {
  if (!registry_) return;
  registry_->end(thread_);
  // Dropping the registry makes a second call do nothing, so the destructor may follow an explicit
  // end.
  registry_.reset();
}

ActivityGuard begin_activity(const std::shared_ptr<ActivityRegistry>& registry, std::string_view path,
                             std::string_view label) {
  // Without a registry the guard is empty and its end does nothing, so callers need no test of
  // their own.
  if (!registry) return {};
  registry->begin(path, label);
  return ActivityGuard(registry, std::this_thread::get_id());
}

}  // namespace scanner
