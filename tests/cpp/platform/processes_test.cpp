/*
 * Checks how process data is read from /proc, first on made-up stat lines and then on live
 * processes. The parser tests feed parse_proc_stat text from stat_line, so each expected number
 * can be found in that one string. The table and handle tests start a SleepChild, look at it
 * alive, then kill it without reaping it, which leaves a zombie that both the table and
 * ProcessHandle::open must turn away. The order matters there: the check on the living child shows
 * that the later refusal comes from its end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/processes.h"
#include "support/sleep_child.h"

namespace {

// pid (name) state ppid pgrp session tty tpgid flags minflt cminflt majflt
// cmajflt utime stime cutime cstime prio nice threads itreal starttime vsize rss ...
std::string stat_line(const std::string& name, char state = 'S', const std::string& flags = "4194560") {
  // Only the name, state and flags vary. The parser tests rely on the fixed fields: utime 17 and
  // stime 5, start time 987654 and 321 resident pages.
  return "4242 (" + name + ") " + state + " 1 4242 4242 0 -1 " + flags +
         " 100 0 0 0 17 5 0 0 20 0 1 0 987654 12345678 321 18446744073709551615 1 1 0 0 0 0\n";
}

TEST(ProcStatParser, NameRunsToTheLastParenthesisAndFieldsCountAfterIt) {
  // Names that would break a split at blanks or at the first ')'. For "a) b (c" the line starts
  // "4242 (a) b (c) S", and only the last ')' ends the name. An empty name is valid too.
  struct Case {
    std::string name;
  } cases[] = {{"sleep"}, {"sl) eep"}, {"a) b (c"}, {"))"}, {""}, {"with space"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto stat = platform::parse_proc_stat(stat_line(c.name));
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->pid, 4242u);
    EXPECT_EQ(stat->name, c.name);
    EXPECT_EQ(stat->state, 'S');
    EXPECT_EQ(stat->flags, 4194560u);
    // User and system time added: 17 + 5.
    EXPECT_EQ(stat->ticks, 22u);
    EXPECT_EQ(stat->start_time, 987654u);
    EXPECT_EQ(stat->rss_pages, 321u);
  }
}

TEST(ProcStatParser, CutOrMalformedTextGivesNothing) {
  const std::string full = stat_line("x");
  // In turn: no text, no closing parenthesis, a line cut just before the start time, a pid that is
  // no number, and a word where the flags belong (after S come ppid 1, pgrp 2, session 3, tty 4
  // and tpgid 5).
  for (const std::string& text : {std::string(), std::string("4242 (x"), full.substr(0, full.find("987654")),
                                  std::string("abc (x) S 1"), std::string("4242 (x) S 1 2 3 4 5 six")}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(platform::parse_proc_stat(text));
  }
}

TEST(ProcStatParser, KernelThreadFlagAndEndedStates) {
  auto kthread = platform::parse_proc_stat(stat_line("kworker/0:1", 'I', "69238880"));
  ASSERT_TRUE(kthread);
  EXPECT_TRUE(platform::is_kernel_thread(*kthread));
  EXPECT_FALSE(platform::has_exited(*kthread));
  auto user = platform::parse_proc_stat(stat_line("bash", 'Z', "4194560"));
  ASSERT_TRUE(user);
  EXPECT_FALSE(platform::is_kernel_thread(*user));
  EXPECT_TRUE(platform::has_exited(*user));
}

// Looks up one /proc/meminfo line by its key, colon included, and returns the number as written
// there, in KiB for the memory lines. A key that is not found gives 0.
std::uint64_t meminfo_kib(const std::string& key) {
  std::ifstream file("/proc/meminfo");
  std::string k;
  std::uint64_t v = 0;
  std::string unit;
  while (file >> k >> v) {
    // Takes the rest of the line whether or not a unit follows, as some lines hold a bare count.
    std::getline(file, unit);
    if (k == key) return v;
  }
  return 0;
}

TEST(ProcessTable, ListsTheChildWithItsNameAndLeavesZombiesOut) {
  testsupport::SleepChild child("sl) eep");
  auto find = [&](const platform::ProcessTable& t) -> const platform::ProcessSample* {
    for (const auto& row : t.rows)
      if (row.pid == static_cast<std::uint32_t>(child.pid())) return &row;
    return nullptr;
  };
  auto table = platform::read_process_table();
  // Just after exec the child may not have run yet, with no page of its own
  // resident: the table is read again until it has some (two seconds at most).
  for (int i = 0; i < 200; ++i) {
    const auto* r = find(table);
    // Stops as well when the child has no row, so the assertion below reports it at once instead
    // of after all the retries.
    if (!r || r->memory > 0) break;
    usleep(10000);
    table = platform::read_process_table();
  }
  EXPECT_GT(table.system_ticks, 0u);
  const auto* row = find(table);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->name, "sl) eep");
  EXPECT_GT(row->memory, 0u);
  EXPECT_FALSE(row->kernel_thread);
  // The pid stays in /proc as a zombie until it is reaped, so a missing row means the table left
  // it out, not that the entry was gone.
  child.kill_unreaped();
  EXPECT_EQ(find(platform::read_process_table()), nullptr);
}

TEST(ProcessTable, MemoryTotalsMatchMeminfoAndOwnMemoryIsRead) {
  auto totals = platform::read_memory_totals();
  // The total can be compared exactly, while available memory changes between two reads and is
  // only held within bounds.
  EXPECT_EQ(totals.total, meminfo_kib("MemTotal:") * 1024);
  EXPECT_GT(totals.available, 0u);
  EXPECT_LE(totals.available, totals.total);
  auto own = platform::read_own_memory();
  ASSERT_TRUE(own);
  EXPECT_GT(own->resident, 0u);
  EXPECT_GT(own->data, 0u);
}

TEST(ProcessHandle, RefusesThreadsZombiesAndMissingIds) {
  std::atomic<pid_t> tid{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    // Publishes the thread's id, which differs from the process id. The main thread spins until it
    // is no longer 0.
    tid = gettid();
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  while (tid == 0) std::this_thread::yield();
  EXPECT_FALSE(platform::ProcessHandle::open(static_cast<std::uint32_t>(tid.load())));
  // Set only after the refusal was checked: the id must belong to a living thread then, or the
  // test would merely show that a missing id is refused.
  stop = true;
  worker.join();

  testsupport::SleepChild child("vt-zombie");
  ASSERT_TRUE(platform::ProcessHandle::open(static_cast<std::uint32_t>(child.pid())));
  child.kill_unreaped();
  EXPECT_FALSE(platform::ProcessHandle::open(static_cast<std::uint32_t>(child.pid())));
  EXPECT_FALSE(platform::ProcessHandle::open(4000000));
}

TEST(ProcessHandle, KillEndsTheHeldProcessAndSeesItsExit) {
  testsupport::SleepChild child("vt-kill-me");
  auto handle = platform::ProcessHandle::open(static_cast<std::uint32_t>(child.pid()));
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->stat().name, "vt-kill-me");
  // The kill reports the end within its one second although the child's exit status is only
  // collected by the reap that follows.
  EXPECT_EQ(handle->kill(std::chrono::milliseconds(1000)), platform::ProcessHandle::KillOutcome::ended);
  EXPECT_EQ(child.reap(), SIGKILL);
  EXPECT_TRUE(child.ended_by_other());
}

}  // namespace
