/*
 * Compares two readings of the process table to give each process its processor share, works out
 * memory figures and ends a process by id. The tests for own and system processes serve both the
 * listing, where they set a row's marks, and end_process, where they refuse the kill, so changing
 * one affects both. end_process does not rely on a listed row: it tests afresh the process it has
 * opened.
 */
#include "engines/procs/processes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <unordered_map>

#include "core/text.h"
#include "platform/picture.h"
#include "platform/system_info.h"

namespace procs {

namespace {

constexpr std::array<std::string_view, 14> kSystemNames = {
    "dwm",      "smss",     "csrss",       "lsass",   "system", "wininit", "svchost",
    "audiodg",  "registry", "winlogon",    "services", "fontdrvhost", "memory compression", "system idle process"};
constexpr std::uint32_t kLowestOrdinaryPid = 5;

// Keeps the start time beside the ticks because a process id can be reused between the two
// readings.
struct Earlier {
  std::uint64_t ticks = 0;
  std::uint64_t start_time = 0;
};

}  // namespace

bool is_system_process(std::uint32_t pid, std::string_view name, std::uint32_t own_pid) {
  if (pid == own_pid || pid < kLowestOrdinaryPid) return true;
  // A process without a name cannot match the list, so only its id, tested above, could have
  // protected it.
  if (name.empty()) return false;
  const std::string lower = text::ascii_lower(name);
  return std::find(kSystemNames.begin(), kSystemNames.end(), lower) != kSystemNames.end();
}

OwnProgram own_program() { return {platform::current_process_id(), platform::picture_decoder_program()}; }

bool is_own_process(std::uint32_t pid, std::uint32_t parent, std::string_view executable, const OwnProgram& own) {
  if (pid == own.pid) return true;
  // Being a direct child is required before the name counts, so a WebKitWebProcess started by
  // another program is not taken for ours.
  if (parent != own.pid || executable.empty()) return false;
  // The decoder must match by its whole path, the web view's helpers below by file name only.
  if (executable == own.decoder) return true;
  const std::size_t slash = executable.rfind('/');
  const std::string_view file = slash == std::string_view::npos ? executable : executable.substr(slash + 1);
  return std::ranges::find(kWebViewHelpers, file) != std::end(kWebViewHelpers);
}

// `system_ticks` is taken as the sum over all processors, hence the factor `cpus`: 30 of 600 ticks
// on 8 processors gives 5% of the whole, shown as 40.
double cpu_percent(std::uint64_t process_ticks, std::uint64_t system_ticks, unsigned cpus) {
  if (system_ticks == 0) return 0;
  return static_cast<double>(process_ticks) / static_cast<double>(system_ticks) * 100.0 * cpus;
}

std::vector<ProcessRow> rows_between(const platform::ProcessTable& first, const platform::ProcessTable& second,
                                     const OwnProgram& own, unsigned cpus) {
  std::unordered_map<std::uint32_t, Earlier> earlier;
  earlier.reserve(first.rows.size());
  for (const auto& p : first.rows) earlier.emplace(p.pid, Earlier{p.ticks, p.start_time});
  // The values are unsigned, so a counter that stood still or went back must become 0 here; the
  // subtraction would wrap to a huge span.
  const std::uint64_t system_span =
      second.system_ticks > first.system_ticks ? second.system_ticks - first.system_ticks : 0;

  std::vector<ProcessRow> rows;
  rows.reserve(second.rows.size());
  for (const auto& p : second.rows) {
    // The program itself gets both marks, since is_system_process also accepts its own id. A
    // helper gets `self` but is protected only if its id or name says so.
    ProcessRow row{p.pid, p.name, p.memory, 0, is_system_process(p.pid, p.name, own.pid) || p.kernel_thread,
                   is_own_process(p.pid, p.parent, p.executable, own)};
    auto it = earlier.find(p.pid);
    // Equal start times show it is the same process. The tick comparison keeps the unsigned
    // difference from wrapping; a row failing either test keeps a share of 0.
    if (it != earlier.end() && it->second.start_time == p.start_time && p.ticks >= it->second.ticks)
      row.cpu = cpu_percent(p.ticks - it->second.ticks, system_span, cpus);
    rows.push_back(std::move(row));
  }
  // Sorting has to come before the cut, so that the rows dropped are those using the least memory.
  std::stable_sort(rows.begin(), rows.end(), [](const ProcessRow& a, const ProcessRow& b) { return a.memory > b.memory; });
  if (rows.size() > kMaxRows) rows.resize(kMaxRows);
  return rows;
}

std::vector<ProcessRow> list_processes() {
  const OwnProgram own = own_program();
  const unsigned cpus = platform::online_cpu_count();
  auto first = platform::read_process_table();
  std::this_thread::sleep_for(kSamplePause);
  auto second = platform::read_process_table();
  return rows_between(first, second, own, cpus);
}

MemoryFigures memory_figures(std::uint64_t total, std::uint64_t available) {
  MemoryFigures m;
  m.total = total;
  // Available is capped at the total, otherwise `used` would wrap below zero.
  m.available = std::min(available, total);
  m.used = total - m.available;
  // Rounds to the nearest whole number, halves upwards: 5 used of 8 is 62.5, shown as 63. A total
  // of 0 leaves the percentage at 0.
  if (total > 0) m.percent_used = static_cast<std::uint64_t>(std::llround(static_cast<double>(m.used) / total * 100.0));
  return m;
}

MemoryFigures read_memory_figures() {
  auto totals = platform::read_memory_totals();
  return memory_figures(totals.total, totals.available);
}

std::expected<Ended, std::string> end_process(std::uint32_t pid) {
  const OwnProgram own = own_program();
  if (pid == own.pid) return std::unexpected(std::string(kSelfRefused));
  // The process is opened before it is judged, so the tests below and the kill go through one
  // handle and not through a bare id that might pass to another process.
  auto handle = platform::ProcessHandle::open(pid);
  if (!handle) return std::unexpected(std::string(kGone));
  const auto& stat = handle->stat();
  if (is_own_process(pid, stat.parent, handle->executable(), own)) return std::unexpected(std::string(kSelfRefused));
  if (is_system_process(pid, stat.name, own.pid) || platform::is_kernel_thread(stat))
    return std::unexpected(std::string(kSystemRefused));
  switch (handle->kill(kExitWait)) {
    case platform::ProcessHandle::KillOutcome::ended: return Ended{stat.name, pid};
    case platform::ProcessHandle::KillOutcome::gone: return std::unexpected(std::string(kGone));
    // Leaves the switch for the shared "could not be terminated" answer below.
    case platform::ProcessHandle::KillOutcome::refused: break;
  }
  return std::unexpected(std::string(kNotTerminated));
}

}  // namespace procs
