#include "engines/scan/activity.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

namespace scanner {

namespace {

std::uint64_t whole_ms(platform::MonotonicInstant from, platform::MonotonicInstant to) {
  if (to < from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

constexpr std::string_view kTimeoutText =
    "TIMEOUT: scan made no progress for {}s and was stopped. {}. Directory enumeration does not identify an exact "
    "blocked file. A pending UAC prompt cannot be determined from these diagnostics. An underlying OS call may "
    "remain pending until it returns.";

}  // namespace

std::uint64_t ActivityRegistry::elapsed_ms(platform::MonotonicInstant now) const { return whole_ms(base_, now); }

void ActivityRegistry::begin(std::string_view path, std::string_view label) {
  const auto me = std::this_thread::get_id();
  std::lock_guard hold(lock_);
  auto found = operations_.find(me);
  if (found == operations_.end()) {
    if (operations_.size() >= kMaxRecordedThreads) return;
    operations_.emplace(me, Operation{label, std::string(path), platform::monotonic_now()});
    return;
  }
  found->second = Operation{label, std::string(path), platform::monotonic_now()};
}

void ActivityRegistry::end(std::thread::id thread) {
  std::lock_guard hold(lock_);
  operations_.erase(thread);
}

void ActivityRegistry::relabel(std::string_view label) {
  std::lock_guard hold(lock_);
  auto found = operations_.find(std::this_thread::get_id());
  if (found == operations_.end()) return;
  found->second.label = label;
  found->second.started = platform::monotonic_now();
}

std::optional<std::string> ActivityRegistry::check_timeout(std::uint64_t timeout_secs, std::string_view root,
                                                           platform::MonotonicInstant now) const {
  if (timeout_secs == 0) return std::nullopt;
  const std::uint64_t elapsed = elapsed_ms(now);
  const std::uint64_t last = last_progress_ms.load(std::memory_order_relaxed);
  const std::uint64_t idle = elapsed > last ? elapsed - last : 0;
  if (idle < timeout_secs * 1000) return std::nullopt;

  std::lock_guard hold(lock_);
  std::vector<std::string> items;
  items.reserve(operations_.size());
  for (const auto& [thread, op] : operations_) {
    items.push_back(fmt::format("{} at {} ({}s in operation)", op.label, op.path, whole_ms(op.started, now) / 1000));
  }
  std::string details;
  if (items.empty()) {
    details = fmt::format("No active native operation recorded; scan root {}", root);
  } else {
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
  registry_.reset();
}

ActivityGuard begin_activity(const std::shared_ptr<ActivityRegistry>& registry, std::string_view path,
                             std::string_view label) {
  if (!registry) return {};
  registry->begin(path, label);
  return ActivityGuard(registry, std::this_thread::get_id());
}

}  // namespace scanner
