// Small shared services every back end uses while it walks: the exclusion
// test, the extension key, the queue of recently seen entry names and the
// per-scan list of error lines. The two containers are bounded so a scan of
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
inline constexpr std::string_view kNoExtension = "(none)";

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

// True when an entry matches: an entry without "/" or "\" matches a whole
// path component; one with a separator is a prefix that must end at a
// separator or at the end of the path. Case-sensitive; empty entries never
// match. Pure.
//
// `below_root` is the length of the scan root's own text at the start of
// `path`: name entries are compared only with the components after it, so a
// root that itself lies under a folder named "target" still has its
// subfolders walked. 0 compares every component.
bool is_excluded_path(std::string_view path, const std::vector<std::string>& exclusions,
                      std::size_t below_root = 0);

// The extension key a file is counted under: every dotted suffix of the name
// that does not start it ("report.tar.gz" -> "tar.gz", ".profile" and "README"
// -> "(none)", "notes." -> ""), lower-cased when it holds an ASCII capital.
std::string file_extension(std::string_view name);

}  // namespace scanner
