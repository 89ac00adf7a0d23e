/*
 * Checks the warning for volumes low on space: which volumes are named, and how the endless
 * watcher loop waits, sends and carries on. low_disk_volumes is tested directly. The loop runs
 * through run_watcher, which replaces its hooks with recorders and ends it by throwing from the
 * sleep hook. Each cycle sleeps twice, so the number of sleeps allowed sets the number of cycles.
 */
#include "engines/drives/low_disk.h"

#include <gtest/gtest.h>

#include "platform/env.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Not derived from std::exception, so a handler for that type inside the loop cannot swallow it.
struct StopWatcher {};

TEST(LowDisk, PiecesForVolumesUnderTenPercent) {
  // Exactly 10 % free (/ok) is not low. /edge has 996 of 10000, or 9.96 %, which is low although
  // it prints as 10.0 %. A total of 0 is left out, and /bind is listed although its numbers equal
  // those of /.
  const std::vector<platform::VolumeEntry> volumes = {
      {"/", "", 1000, 42},        {"/data", "", 1000, 80},   {"/ok", "", 1000, 100},
      {"/edge", "", 10000, 996},  {"/none", "", 0, 0},       {"/bind", "", 1000, 42},
  };
  const std::vector<std::string> expected = {"/ (4.2% free)", "/data (8.0% free)", "/edge (10.0% free)",
                                             "/bind (4.2% free)"};
  EXPECT_EQ(drives::low_disk_volumes(volumes), expected);
}

// Runs the watcher until it has slept `sleeps` times; gives the waits and the messages.
struct Run {
  std::vector<std::chrono::seconds> waits;
  std::vector<std::string> messages;
};

Run run_watcher(std::size_t sleeps, std::vector<std::vector<platform::VolumeEntry>> cycles,
                std::function<bool()> automation, bool emit_throws = false) {
  Run run;
  // Counts volume reads; once the lists run out the last one repeats, so cycles must hold at least
  // one list.
  std::size_t cycle = 0;
  drives::LowDiskHooks hooks{
      [&] { return cycles.at(std::min(cycle++, cycles.size() - 1)); },
      [&](std::chrono::seconds s) {
        // Recorded before the throw, so waits also holds the sleep that ended the run.
        run.waits.push_back(s);
        if (run.waits.size() == sleeps) throw StopWatcher{};
      },
      [&](const std::string& m) {
        // Recorded before the throw, so failed sends are counted too.
        run.messages.push_back(m);
        if (emit_throws) throw std::runtime_error("window gone");
      },
      std::move(automation),
  };
  EXPECT_THROW(drives::low_disk_monitor(hooks), StopWatcher);
  return run;
}

TEST(LowDisk, WarnsEveryCycleWhileLowAndOnlyThen) {
  std::vector<platform::VolumeEntry> low = {{"/", "", 1000, 42}, {"/data", "", 1000, 80}};
  std::vector<platform::VolumeEntry> fine = {{"/", "", 1000, 500}};
  std::vector<platform::VolumeEntry> root_low = {{"/", "", 1000, 42}, {"/data", "", 1000, 500}};
  auto run = run_watcher(6, {low, fine, root_low}, [] { return false; });
  EXPECT_EQ(run.waits, (std::vector<std::chrono::seconds>{10s, 1800s, 10s, 1800s, 10s, 1800s}));
  // Three cycles give two messages: the low volumes of a cycle share one text, and the cycle with
  // 500 of 1000 free sends nothing.
  EXPECT_EQ(run.messages, (std::vector<std::string>{"/ (4.2% free), /data (8.0% free)", "/ (4.2% free)"}));
  EXPECT_EQ(run.messages.size(), 2u);
}

TEST(LowDisk, FailedSendIsDroppedAndTheCycleGoesOn) {
  std::vector<platform::VolumeEntry> low = {{"/", "", 1000, 42}};
  auto run = run_watcher(4, {low}, [] { return false; }, true);
  EXPECT_EQ(run.messages.size(), 2u);
  EXPECT_EQ(run.waits.size(), 4u);
}

TEST(LowDisk, AutomationVariableInAnyCaseLengthensTheFirstWait) {
  std::vector<platform::VolumeEntry> none;
  const std::pair<const char*, std::chrono::seconds> cases[] = {
      {"VANTorel_CDP_PORT", 3600s}, {"VANTOREL_CDP_PORT", 3600s}, {"vantorel_cdp_port", 3600s}};
  for (const auto& [name, wait] : cases) {
    SCOPED_TRACE(name);
    testsupport::ScopedEnv env(name, "9222");
    auto run = run_watcher(2, {none}, [] { return platform::env_set_any_case("VANTorel_CDP_PORT"); });
    EXPECT_EQ(run.waits.front(), wait);
  }
  // Read again every cycle: set for the first, cleared for the second.
  int cycle = 0;
  // True on the first call only, so the expected waits also show that the hook is asked once per
  // cycle.
  auto run = run_watcher(4, {none}, [&] { return cycle++ == 0; });
  EXPECT_EQ(run.waits, (std::vector<std::chrono::seconds>{3600s, 1800s, 10s, 1800s}));
}

}  // namespace
