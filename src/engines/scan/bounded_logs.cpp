/*
 * Keeps two bounded queues, each behind its own lock; snapshot copies the contents, so callers
 * read them without holding it.
 */
#include "engines/scan/bounded_logs.h"

namespace scanner {

void RecentPaths::push(std::string_view text) {
  std::lock_guard hold(lock_);
  // Making room before the append keeps the queue within its capacity.
  if (texts_.size() >= kRecentPathsCapacity) texts_.pop_front();
  texts_.emplace_back(text);
}

std::vector<std::string> RecentPaths::snapshot() const {
  std::lock_guard hold(lock_);
  return {texts_.begin(), texts_.end()};
}

void DiagnosticsLog::push(std::string line) {
  std::lock_guard hold(lock_);
  if (lines_.size() >= kDiagnosticsCapacity) lines_.pop_front();
  lines_.push_back(std::move(line));
}

std::vector<std::string> DiagnosticsLog::snapshot() const {
  std::lock_guard hold(lock_);
  return {lines_.begin(), lines_.end()};
}

}  // namespace scanner
