// The process table and physical memory, read from /proc, and ending one
// process through a pidfd so the signal can never reach a process that took
// the id later. Nothing is cached: every call reads afresh. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform {

// The fields of one /proc/<pid>/stat line that the process view uses.
struct ProcStat {
  std::uint32_t pid = 0;
  std::string name;  // comm: at most 15 bytes, may hold blanks and ")"
  char state = '?';
  std::uint32_t parent = 0;  // ppid
  std::uint32_t flags = 0;
  std::uint64_t ticks = 0;       // utime + stime, in clock ticks
  std::uint64_t start_time = 0;  // clock ticks after boot
  std::uint64_t rss_pages = 0;
};

// Parses the text of /proc/<pid>/stat. The name runs from the first "(" to
// the last ")", and the numbers are counted after that last ")", so a name
// like "a) b (c" cannot shift them. None when the text is cut short.
std::optional<ProcStat> parse_proc_stat(std::string_view text);

// Kernel threads (PF_KTHREAD) ignore SIGKILL.
bool is_kernel_thread(const ProcStat& stat);
// State Z or X: the process has ended and waits for its parent.
bool has_exited(const ProcStat& stat);

// One process as the process view shows it.
struct ProcessSample {
  std::uint32_t pid = 0;
  std::string name;
  std::uint64_t memory = 0;  // resident bytes
  std::uint64_t ticks = 0;
  std::uint64_t start_time = 0;
  bool kernel_thread = false;
  std::uint32_t parent = 0;  // ppid; 0 for none
  // The path of the process's executable (/proc/<pid>/exe, without the
  // " (deleted)" of a file replaced since), read only for the current
  // process's own children; "" otherwise or when unreadable.
  std::string executable;
};

// One pass over /proc: every live process (ended ones are left out) in the
// order the directory gives them, and the system's tick count taken right
// after. A process that ends during the pass is skipped.
struct ProcessTable {
  std::vector<ProcessSample> rows;
  std::uint64_t system_ticks = 0;
};
ProcessTable read_process_table();

// All processors' ticks of every kind summed, from the "cpu" line of
// /proc/stat; 0 when unreadable.
std::uint64_t read_system_ticks();

// MemTotal and MemAvailable of /proc/meminfo in bytes; 0 for what cannot be read.
struct MemoryTotals {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
};
MemoryTotals read_memory_totals();

// The program's own VmRSS and VmData in bytes; none when /proc/self/status
// cannot be read or lacks them.
struct OwnMemory {
  std::uint64_t resident = 0;
  std::uint64_t data = 0;
};
std::optional<OwnMemory> read_own_memory();

std::uint32_t current_process_id();

// A live process held by a pidfd. open() reads the process's stat, opens the
// pidfd and reads the stat again: when the process is gone by then, is a
// zombie, the id names a thread rather than a process, or the start time
// changed (the id was taken by another process), there is no handle. Once
// held, the pidfd keeps naming that very process whatever happens to the id.
class ProcessHandle {
 public:
  static std::optional<ProcessHandle> open(std::uint32_t pid);
  ProcessHandle(ProcessHandle&& other) noexcept = default;
  ProcessHandle& operator=(ProcessHandle&&) = delete;

  // The stat read after the pidfd was opened.
  const ProcStat& stat() const { return stat_; }
  // The path of its executable, read while the process was held; "" when
  // it cannot be read.
  const std::string& executable() const { return executable_; }

  enum class KillOutcome { ended, gone, refused };
  // Sends SIGKILL through the pidfd and waits up to `wait` for it to report
  // the exit. gone: it had ended before the signal; refused: no permission,
  // or no exit seen within `wait`.
  KillOutcome kill(std::chrono::milliseconds wait) const;

 private:
  ProcessHandle(int fd, ProcStat stat, std::string executable)
      : fd_(fd), stat_(std::move(stat)), executable_(std::move(executable)) {}
  UniqueFd fd_;  // the pidfd
  ProcStat stat_;
  std::string executable_;
};

}  // namespace platform
