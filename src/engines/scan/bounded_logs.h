// The two logs a walk keeps as it goes: the queue of recently seen entry
// names and the scan's list of error lines. Both are bounded, so a scan of
// millions of entries (or errors) holds constant memory for them.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

inline constexpr std::size_t kRecentPathsCapacity = 1000;
inline constexpr std::size_t kDiagnosticsCapacity = 100;

// Names of recently handled entries (every 100th), oldest first, at most
// kRecentPathsCapacity; the oldest drops out. Any thread; the lock is held
// for one append or one copy.
class RecentPaths {
 public:
  void push(std::string_view text);
  std::vector<std::string> snapshot() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> texts_;
};

// One scan's error lines, oldest first, at most kDiagnosticsCapacity; the
// oldest drops out silently. Any thread.
class DiagnosticsLog {
 public:
  void push(std::string line);
  std::vector<std::string> snapshot() const;

 private:
  mutable std::mutex lock_;
  std::deque<std::string> lines_;
};

inline void push_recent_path(RecentPaths& queue, std::string_view text) { queue.push(text); }
inline void push_scan_diagnostic(DiagnosticsLog& log, std::string line) { log.push(std::move(line)); }

}  // namespace scanner
