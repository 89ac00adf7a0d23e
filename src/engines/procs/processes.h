// The process view's figures: rows with memory and processor shares, the
// physical-memory record, the program's own memory, and ending a process.
// Plain values in and out; every call reads the system afresh and keeps
// nothing. list_processes and end_process block (a pause, a wait for an
// exit): blocking-pool threads only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes.h"

namespace procs {

inline constexpr std::size_t kMaxRows = 150;
// Between the two readings whose difference gives the processor shares.
inline constexpr std::chrono::milliseconds kSamplePause{150};
inline constexpr std::chrono::milliseconds kExitWait{1000};

inline constexpr std::string_view kSelfRefused = "Cannot terminate Vantorel itself";
inline constexpr std::string_view kGone = "The process no longer exists";
inline constexpr std::string_view kSystemRefused = "This is a system process and cannot be terminated";
inline constexpr std::string_view kNotTerminated = "The process could not be terminated (insufficient permissions?)";

struct ProcessRow {
  std::uint32_t pid = 0;
  std::string name;
  std::uint64_t memory = 0;
  double cpu = 0;
  bool is_protected = false;
  bool self = false;  // the program or its web view's own helper processes
};

// The file names of the web view's helpers, which the program starts as its
// own children and which end with it.
inline constexpr std::string_view kWebViewHelpers[] = {"WebKitWebProcess", "WebKitNetworkProcess"};

// What tells the program's own processes from the rest.
struct OwnProgram {
  std::uint32_t pid = 0;
  // The path of the picture decoder program it starts (beside its own executable).
  std::string decoder;
};
// The running program's.
OwnProgram own_program();

// Whether the process is the program itself or one of the helpers it runs
// as its own children, which end with it: its web view's (a child whose
// executable's file name is one of kWebViewHelpers, wherever the web view
// keeps them) and its picture decoders (a child whose executable is
// own.decoder). `executable` is the path of the process's executable.
// Anything else the program started (a terminal, an uninstaller, their
// children) is the user's to end.
bool is_own_process(std::uint32_t pid, std::uint32_t parent, std::string_view executable, const OwnProgram& own);

// Ids below 5 and the program itself; otherwise one of the fixed system
// names, compared after ASCII lower-casing, whole.
bool is_system_process(std::uint32_t pid, std::string_view name, std::uint32_t own_pid);

// One process's share of the processors over a span, where one fully busy
// processor reads 100; 0 when the system ticks did not advance.
double cpu_percent(std::uint64_t process_ticks, std::uint64_t system_ticks, unsigned cpus);

// Rows of the second reading: shares against the first reading (0 for a
// process absent from it or with another start time), sorted stably by
// memory, largest first, at most kMaxRows. Kernel threads count as protected.
std::vector<ProcessRow> rows_between(const platform::ProcessTable& first, const platform::ProcessTable& second,
                                     const OwnProgram& own, unsigned cpus);

// Two readings kSamplePause apart, then rows_between.
std::vector<ProcessRow> list_processes();

struct MemoryFigures {
  std::uint64_t total = 0;
  std::uint64_t available = 0;
  std::uint64_t used = 0;
  std::uint64_t percent_used = 0;
};
MemoryFigures memory_figures(std::uint64_t total, std::uint64_t available);
MemoryFigures read_memory_figures();

struct Ended {
  std::string name;
  std::uint32_t pid = 0;
};

// Ends `pid` with SIGKILL through a pidfd and waits for the exit. Checks, in
// order: the program itself (kSelfRefused), a live process with that id
// (kGone), one of the program's own helpers, is_own_process (kSelfRefused),
// a system process or kernel thread (kSystemRefused), the signal and the
// exit within kExitWait (kNotTerminated).
std::expected<Ended, std::string> end_process(std::uint32_t pid);

}  // namespace procs
