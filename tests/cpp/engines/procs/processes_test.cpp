/*
 * Checks how two readings of the process table become list rows, which processes count as system
 * or own, and what ending one does. Apart from the test that ends real children and reads the live
 * table, the input is made by hand: sample() fills a reading and rows_between compares an earlier
 * table with a later one. Case tables hold input and expected answer side by side.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "engines/procs/processes.h"
#include "support/sleep_child.h"

namespace {

constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

// Ids 0 and 4 are system whatever the name, and 700 is because it equals the third argument. For
// other ids the whole name decides, ignoring case: "MEMORY COMPRESSION" matches, "xdwm" and "dwm "
// with its trailing space do not. An extension is not stripped, so "svchost.exe" fails where
// "svchost" passes.
TEST(SystemProcess, LowIdsSelfAndTheFixedNamesWhole) {
  struct Case {
    std::uint32_t pid;
    const char* name;
    bool expected;
  } cases[] = {
      {0, "", true},          {4, "anything", true},   {5, "", false},           {700, "", true},
      {900, "Registry", true}, {900, "MEMORY COMPRESSION", true}, {900, "System Idle Process", true},
      {900, "svchost.exe", false}, {900, "svchost", true}, {900, "dwm ", false}, {900, "xdwm", false},
      {900, "bash", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pid) + " " + c.name);
    EXPECT_EQ(procs::is_system_process(c.pid, c.name, 700), c.expected);
  }
}

// One fully busy processor counts as 100, so the figure can pass 100: 40 of 80 ticks on 8
// processors gives 0.5 * 100 * 8 = 400. A system delta of 0 must give 0 instead of dividing by it.
TEST(CpuShare, DeltaOverSystemDeltaTimesProcessors) {
  struct Case {
    std::uint64_t proc, sys;
    unsigned cpus;
    double expected;
  } cases[] = {{0, 0, 8, 0}, {5, 0, 8, 0}, {10, 80, 8, 100}, {40, 80, 8, 400}, {1, 400, 4, 1}, {0, 100, 2, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.proc) + "/" + std::to_string(c.sys));
    EXPECT_DOUBLE_EQ(procs::cpu_percent(c.proc, c.sys, c.cpus), c.expected);
  }
}

// The start value matters as much as the id: together they tell a process from a later one that
// got the same id.
platform::ProcessSample sample(std::uint32_t pid, std::uint64_t memory, std::uint64_t ticks, std::uint64_t start,
                               bool kthread = false) {
  return {pid, "p" + std::to_string(pid), memory, ticks, start, kthread, 0, {}};
}

TEST(ProcessRows, SharesOnlyForTheSameProcessInBothReadings) {
  platform::ProcessTable first{{sample(10, 1, 100, 5), sample(11, 1, 100, 5), sample(12, 1, 0, 5)}, 1000};
  // 11 was replaced by another process with the same id; 13 is new; 12 ended.
  platform::ProcessTable second{{sample(10, 300, 120, 5), sample(11, 200, 150, 9), sample(13, 100, 50, 7),
                                 sample(2, 50, 0, 1, true)},
                                1200};
  // Id 13 stands for the program itself. Rows come back by falling memory, 300, 200, 100, 50,
  // which fixes the indexes used below.
  auto rows = procs::rows_between(first, second, {13, ""}, 4);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].pid, 10u);
  EXPECT_DOUBLE_EQ(rows[0].cpu, 20.0 / 200.0 * 100 * 4);
  EXPECT_EQ(rows[1].pid, 11u);
  // The start value went from 5 to 9, so the 50 ticks between the readings span two processes and
  // give no share.
  EXPECT_EQ(rows[1].cpu, 0);
  EXPECT_EQ(rows[2].pid, 13u);
  EXPECT_EQ(rows[2].cpu, 0);
  EXPECT_TRUE(rows[2].self);
  EXPECT_TRUE(rows[2].is_protected);
  EXPECT_FALSE(rows[1].is_protected);
  EXPECT_TRUE(rows[3].is_protected);  // the kernel thread
}

// Only the program and its own helpers (its own children, by their
// executable: the web view's wherever the web view keeps them, the decoder
// only from the program's own decoder file) are the program; whatever else
// it started is not, nor is a helper of another program, nor a process that
// only looks like one.
TEST(ProcessRows, OnlyTheProgramAndItsOwnHelpersAreItself) {
  const procs::OwnProgram own{100, "/opt/vt/vantorel-decoder"};
  struct Case {
    std::uint32_t pid, parent;
    const char* executable;
    bool self;
    const char* what;
  } cases[] = {
      {100, 50, "/opt/vt/vantorel", true, "the program"},
      {200, 100, "/usr/lib/webkit/WebKitWebProcess", true, "its web process"},
      {201, 100, "WebKitNetworkProcess", true, "its network process"},
      {202, 100, "/opt/vt/vantorel-decoder", true, "its picture decoder"},
      {300, 100, "/usr/bin/x-terminal-emulator", false, "a terminal it opened"},
      {301, 300, "/usr/bin/bash", false, "the terminal's shell"},
      {302, 300, "/usr/lib/webkit/WebKitWebProcess", false, "a helper started by the terminal"},
      {303, 100, "/tmp/uninstall.sh", false, "an uninstaller it started"},
      {304, 100, "", false, "a child whose executable cannot be read"},
      {305, 100, "/usr/lib/webkit/WebKitWebProcessX", false, "a name that only begins like a helper"},
      {306, 100, "/tmp/vantorel-decoder", false, "a decoder's name from another folder"},
      {307, 100, "/opt/vt/vantorel-decoder2", false, "a name that only begins like the decoder"},
      {308, 300, "/opt/vt/vantorel-decoder", false, "the decoder started by the terminal"},
      {400, 1, "/usr/lib/webkit/WebKitWebProcess", false, "another program's web process"},
  };
  platform::ProcessTable first;
  platform::ProcessTable second;
  for (const auto& c : cases) {
    // The id doubles as the memory figure, which does not matter here because the rows are looked
    // up by id, not by position.
    auto s = sample(c.pid, c.pid, 0, 1);
    s.parent = c.parent;
    s.executable = c.executable;
    second.rows.push_back(s);
  }
  std::map<std::uint32_t, bool> self;
  for (const auto& row : procs::rows_between(first, second, own, 1)) self[row.pid] = row.self;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(self[c.pid], c.self);
    // The flag on the row and the direct question must give the same answer, so the list cannot
    // disagree with the rule.
    EXPECT_EQ(procs::is_own_process(c.pid, c.parent, c.executable, own), c.self);
  }
}

// A process the program started that is not its web view's (a terminal, an
// uninstaller) is the user's to end; a child running a web view helper's
// executable is refused as the program itself and lives on.
TEST(EndProcess, EndsWhatTheProgramStartedButNotItsWebViewHelpers) {
  testsupport::SleepChild started("an-uninstaller");
  auto ended = procs::end_process(static_cast<std::uint32_t>(started.pid()));
  ASSERT_TRUE(ended.has_value()) << ended.error();
  EXPECT_EQ(ended->pid, static_cast<std::uint32_t>(started.pid()));
  EXPECT_EQ(ended->name, "an-uninstaller");

  testsupport::SleepChild helper("WebKitWebProcess");
  auto refused = procs::end_process(static_cast<std::uint32_t>(helper.pid()));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), procs::kSelfRefused);
  // Signal 0 delivers nothing; it merely asks whether the process id still exists.
  EXPECT_EQ(::kill(helper.pid(), 0), 0);
  // The table's reading of it (the list itself keeps only the 150 largest).
  bool read_as_self = false;
  // If the helper were absent from the live table, the flag would stay false and the test would
  // fail.
  for (const auto& p : platform::read_process_table().rows)
    if (p.pid == static_cast<std::uint32_t>(helper.pid()))
      read_as_self = procs::is_own_process(p.pid, p.parent, p.executable, procs::own_program());
  EXPECT_TRUE(read_as_self);
}

// The 400 processes share seven memory values, so ties are plentiful and must fall back to rising
// id. Both 6000 and 5000 occur 57 times, so the cut at 150 lands inside the 4000 group, after its
// first 36.
TEST(ProcessRows, StableByMemoryDescendingAndCutAt150) {
  platform::ProcessTable first, second;
  for (std::uint32_t pid = 100; pid < 500; ++pid) second.rows.push_back(sample(pid, (pid % 7) * 1000, 0, 1));
  auto rows = procs::rows_between(first, second, {1, ""}, 1);
  ASSERT_EQ(rows.size(), procs::kMaxRows);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_GE(rows[i - 1].memory, rows[i].memory);
    if (rows[i - 1].memory == rows[i].memory) {
      ASSERT_LT(rows[i - 1].pid, rows[i].pid);
    }
  }
  EXPECT_EQ(rows.front().memory, 6000u);
}

TEST(MemoryFigures, PercentUsedRoundsHalfAwayAndZeroTotalGivesZero) {
  struct Case {
    std::uint64_t total, available, used, percent;
  } cases[] = {{16 * kGiB, 4 * kGiB, 12 * kGiB, 75}, {0, 0, 0, 0}, {200, 1, 199, 100}, {1000, 995, 5, 1},
               {1000, 985, 15, 2}, {1000, 1000, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.available));
    auto m = procs::memory_figures(c.total, c.available);
    EXPECT_EQ(m.total, c.total);
    EXPECT_EQ(m.available, c.available);
    EXPECT_EQ(m.used, c.used);
    EXPECT_EQ(m.percent_used, c.percent);
  }
}

}  // namespace
