/*
 * Reads the process list, CPU ticks and memory figures from /proc, and ends a single process
 * through a pidfd. The table walks the numeric names in /proc and parses each one's stat text,
 * leaving out processes that have exited or vanish during the walk. Files are read whole by one
 * helper that returns an empty text when they cannot be opened, and the parsers turn that into
 * none or zero. A ProcessHandle is opened first and killed through later, so a pid that has been
 * reused is not hit by mistake.
 */
#include "platform/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <csignal>
#include <utility>

#include "platform/dir_reader.h"

namespace platform {

namespace {

constexpr std::uint32_t kPfKthread = 0x00200000;
// Counted from the first field after the name's closing ")" (the state).
constexpr std::size_t kStateField = 0;
constexpr std::size_t kParentField = 1;
constexpr std::size_t kFlagsField = 6;
constexpr std::size_t kUtimeField = 11;
constexpr std::size_t kStimeField = 12;
// proc(5) counts from 1 with the pid first, so its field 22 is 19 here, three lower: pid, name and
// the zero-based count.
constexpr std::size_t kStartTimeField = 19;
constexpr std::size_t kRssField = 21;
constexpr std::size_t kReadBufferBytes = 4096;
// user nice system idle iowait irq softirq steal; guest time is already in user.
constexpr std::size_t kCpuTickFields = 8;

// Accepts the text only when all of it is a number that fits T: "12" passes, while "12a", an empty
// text and an overflow fail.
template <typename T>
bool parse_number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

// Reads a small /proc file whole; "" on failure. These files hand out all
// they hold in one read when it fits, so a short read is the end: a stat
// costs one read, not a second one that only reports the end.
std::string read_small(int dir_fd, const char* path) {
  int fd = ::openat(dir_fd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::array<char, kReadBufferBytes> buffer;
  std::string text;
  for (;;) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer.data(), static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < buffer.size()) break;
  }
  ::close(fd);
  return text;
}

// `proc_fd` an open /proc, or AT_FDCWD to name the file from the root.
std::optional<ProcStat> read_stat(int proc_fd, std::uint32_t pid) {
  // Zero-filled, so the path ends in a terminator without one being written. The longest text is 6
  // + 10 + 5 = 21 characters, for "/proc/", a 32-bit pid and "/stat".
  std::array<char, 40> path{};
  std::string_view head = proc_fd == AT_FDCWD ? "/proc/" : "";
  char* end = std::copy(head.begin(), head.end(), path.data());
  end = std::to_chars(end, path.data() + 30, pid).ptr;
  std::string_view tail = "/stat";
  std::copy(tail.begin(), tail.end(), end);
  auto stat = parse_proc_stat(read_small(proc_fd, path.data()));
  // The text has to name the pid that was asked for; any other is treated as no process.
  if (stat && stat->pid != pid) return std::nullopt;
  return stat;
}

// The value of "Key:" in a /proc status-like text, in bytes when given in kB.
std::optional<std::uint64_t> kib_value(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(at, eol - at);
    at = eol + 1;
    // The key has to start the line and carries its colon, so a longer name that begins the same
    // way does not match. "MemTotal:    2048 kB" gives 2048 * 1024 = 2097152.
    if (!line.starts_with(key)) continue;
    line.remove_prefix(key.size());
    std::size_t digits = line.find_first_of("0123456789");
    // A key without a number ends the search; later lines are not tried.
    if (digits == std::string_view::npos) return std::nullopt;
    line.remove_prefix(digits);
    std::uint64_t kib = 0;
    auto [ptr, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (ec != std::errc{}) return std::nullopt;
    return kib * 1024;
  }
  return std::nullopt;
}

std::uint64_t page_bytes() {
  // Asked once and kept, since the page size does not change while the program runs.
  static const std::uint64_t bytes = [] {
    long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096u;
  }();
  return bytes;
}

int pidfd_open(std::uint32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

int pidfd_send_signal(int fd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0)); }

}  // namespace

// The name may hold spaces and parentheses itself, so it runs from the first "(" to the last ")".
// "42 (a) b) S 1 ..." gives pid 42, name "a) b", state S and parent 1. The fields after it are
// counted from there.
std::optional<ProcStat> parse_proc_stat(std::string_view text) {
  std::size_t open = text.find('(');
  std::size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  ProcStat stat;
  std::string_view pid_text = text.substr(0, open);
  while (!pid_text.empty() && pid_text.back() == ' ') pid_text.remove_suffix(1);
  if (!parse_number(pid_text, stat.pid)) return std::nullopt;
  stat.name = std::string(text.substr(open + 1, close - open - 1));

  std::string_view rest = text.substr(close + 1);
  std::size_t field = 0;
  std::int64_t rss = 0;
  // Set at the resident size, the last field needed. A text that stops before it is refused, so a
  // caller never sees a half-filled stat.
  bool complete = false;
  while (!rest.empty() && !complete) {
    std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    std::size_t len = rest.find_first_of(" \n");
    std::string_view token = rest.substr(0, len);
    // The last token may have no separator after it; then the rest is used up and the loop ends.
    rest.remove_prefix(len == std::string_view::npos ? rest.size() : len);
    bool ok = true;
    std::uint64_t number = 0;
    switch (field) {
      case kStateField: stat.state = token.empty() ? '?' : token.front(); break;
      case kParentField: ok = parse_number(token, stat.parent); break;
      case kFlagsField: ok = parse_number(token, stat.flags); break;
      // User and system time are added up: 30 and 12 give 42 ticks.
      case kUtimeField: ok = parse_number(token, number); stat.ticks += number; break;
      case kStimeField: ok = parse_number(token, number); stat.ticks += number; break;
      case kStartTimeField: ok = parse_number(token, stat.start_time); break;
      case kRssField: ok = parse_number(token, rss); complete = true; break;
      default: break;
    }
    if (!ok) return std::nullopt;
    ++field;
  }
  if (!complete) return std::nullopt;
  // The field is signed in the text; a negative size counts as 0 and does not wrap to a huge page
  // count.
  stat.rss_pages = rss > 0 ? static_cast<std::uint64_t>(rss) : 0;
  return stat;
}

// What /proc/<pid>/exe names; "" when it cannot be read (another user's
// process, a kernel thread, a process that ended).
static std::string executable_path(std::uint32_t pid) {
  std::array<char, 40> path{};
  std::snprintf(path.data(), path.size(), "/proc/%u/exe", pid);
  std::array<char, 4096> target{};
  ssize_t n = ::readlink(path.data(), target.data(), target.size());
  // readlink cuts a long target without saying so. A result that fills the buffer may be cut, so
  // it counts as unreadable.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
  std::string_view text(target.data(), static_cast<std::size_t>(n));
  // A file replaced since the start reads "<path> (deleted)".
  if (text.ends_with(" (deleted)")) text.remove_suffix(10);
  return std::string(text);
}

bool is_kernel_thread(const ProcStat& stat) { return (stat.flags & kPfKthread) != 0; }

// A zombie keeps its /proc entry until its parent collects it, so being listed does not mean that
// it still runs.
bool has_exited(const ProcStat& stat) { return stat.state == 'Z' || stat.state == 'X' || stat.state == 'x'; }

ProcessTable read_process_table() {
  ProcessTable table;
  auto proc = open_dir("/proc", false);
  if (!proc) return table;
  const int proc_fd = proc->fd();
  const std::uint64_t page = page_bytes();
  const std::uint32_t own = current_process_id();
  read_dir_entries(
      *proc,
      [&](const RawEntry& entry) {
        std::uint32_t pid = 0;
        // Skips the names in /proc that are not pids. The first character is checked before the
        // full parse, and returning true goes on to the next entry.
        if (entry.name.empty() || entry.name[0] < '1' || entry.name[0] > '9' || !parse_number(entry.name, pid))
          return true;
        // A process may end between the listing and this read; it is left out and the walk goes
        // on.
        auto stat = read_stat(proc_fd, pid);
        if (!stat || has_exited(*stat)) return true;
        // The link is read just for direct children of this process; other rows carry an empty
        // executable.
        std::string executable = stat->parent == own ? executable_path(pid) : std::string();
        table.rows.push_back({stat->pid, std::move(stat->name), stat->rss_pages * page, stat->ticks,
                              stat->start_time, is_kernel_thread(*stat), stat->parent, std::move(executable)});
        return true;
      },
      EntryDetail::names);
  // Read after the walk, so the total also covers the time that the walk itself took.
  table.system_ticks = read_system_ticks();
  return table;
}

std::uint64_t read_system_ticks() {
  std::string text = read_small(AT_FDCWD, "/proc/stat");
  std::string_view line(text);
  // The space matters: "cpu " is the line for all processors together, while "cpu0" and the like
  // are single ones.
  if (!line.starts_with("cpu ")) return 0;
  line = line.substr(4, line.find('\n') - 4);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < kCpuTickFields; ++i) {
    std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    // find gives npos for the last number, and min turns that into the length that is left.
    std::size_t len = std::min(line.find(' '), line.size());
    std::uint64_t value = 0;
    if (parse_number(line.substr(0, len), value)) total += value;
    line.remove_prefix(len);
  }
  return total;
}

MemoryTotals read_memory_totals() {
  std::string text = read_small(AT_FDCWD, "/proc/meminfo");
  // A missing line gives 0 for that figure alone.
  return {kib_value(text, "MemTotal:").value_or(0), kib_value(text, "MemAvailable:").value_or(0)};
}

std::optional<OwnMemory> read_own_memory() {
  std::string text = read_small(AT_FDCWD, "/proc/self/status");
  auto resident = kib_value(text, "VmRSS:");
  auto data = kib_value(text, "VmData:");
  // Both figures or none, so a caller cannot mistake a missing one for zero.
  if (!resident || !data) return std::nullopt;
  return OwnMemory{*resident, *data};
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

// The pidfd is opened between two reads of the stat, and equal start times show that all three
// steps met the same process. If pid 500 started at tick 1000, ended, and was reused at tick 2000,
// the second read differs and the descriptor is closed.
std::optional<ProcessHandle> ProcessHandle::open(std::uint32_t pid) {
  auto before = read_stat(AT_FDCWD, pid);
  if (!before || has_exited(*before)) return std::nullopt;
  // A thread id has a stat of its own but is no process: pidfd_open refuses it.
  int fd = pidfd_open(pid);
  if (fd < 0) return std::nullopt;
  // Read before the second stat, whose start time shows it was this process's.
  std::string executable = executable_path(pid);
  auto after = read_stat(AT_FDCWD, pid);
  if (!after || has_exited(*after) || after->start_time != before->start_time) {
    ::close(fd);
    return std::nullopt;
  }
  return ProcessHandle(fd, std::move(*after), std::move(executable));
}

// The signal goes through the pidfd, so it reaches the process that was opened or fails with
// ESRCH, even if the pid has a new owner. The result "refused" also covers a process that has not
// ended within the wait.
ProcessHandle::KillOutcome ProcessHandle::kill(std::chrono::milliseconds wait) const {
  if (pidfd_send_signal(fd_.fd(), SIGKILL) != 0) return errno == ESRCH ? KillOutcome::gone : KillOutcome::refused;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Worked out again on each round, so interrupted polls do not stretch the wait. A wait of zero
    // still polls once, because a remainder under one millisecond is cut to 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return KillOutcome::refused;
    pollfd ready{fd_.fd(), POLLIN, 0};
    int n = ::poll(&ready, 1, static_cast<int>(left.count()));
    // A pidfd becomes readable when its process ends, so no exit status has to be collected and
    // the process need not be a child.
    if (n > 0) return KillOutcome::ended;
    if (n == 0) return KillOutcome::refused;
    if (errno != EINTR) return KillOutcome::refused;
  }
}

}  // namespace platform
