// The process and memory commands through the headless driver, with exact
// reply bytes. Kills reach only the children these tests start.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "platform/picture.h"
#include "support/driver_pipe.h"
#include "support/picture_fixture.h"
#include "support/sleep_child.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Starts real child processes, sends the driver commands about them, and compares its answers with
// what /proc and the child's own end tell. Most tests talk over a DriverSession; the one without
// permission pipes a single request into a driver run as another user. self_pid supplies the
// driver's pid from its own process list, or 0 when no row says self, so callers check for 0
// first. It takes the first such row, and picture decoders say self too, so it has to run before a
// preview starts one.
std::uint32_t self_pid(const json& rows) {
  for (const auto& row : rows)
    if (row.at("self") == true) return row.at("pid").get<std::uint32_t>();
  return 0;
}

TEST(ProcsDriver, ListHoldsTheChildAndItselfByMemory) {
  // The name holds a parenthesis and a blank on purpose: /proc/<pid>/stat puts the name in
  // parentheses, so a reader that stops at the first ")" or splits on blanks gets both the name
  // and the fields after it wrong.
  testsupport::SleepChild child("sl) eep");
  testsupport::DriverSession driver;
  auto answer = driver.call("list_processes");
  ASSERT_FALSE(answer.reject);
  ASSERT_EQ(answer.reply.at("success"), true);
  const json& rows = answer.reply.at("data");
  ASSERT_GT(rows.size(), 1u);
  EXPECT_LE(rows.size(), 150u);
  bool child_seen = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& row = rows[i];
    std::vector<std::string> keys;
    for (const auto& [k, v] : row.items()) keys.push_back(k);
    // nlohmann::json keeps object keys sorted, so this one comparison catches a missing key as
    // well as an added one. A new field in the reply has to be entered here at its alphabetical
    // place.
    ASSERT_EQ(keys, (std::vector<std::string>{"cpu", "memory", "name", "pid", "protected", "self"}));
    if (i > 0) {
      // Largest memory first; neighbours of equal size may come in either order.
      ASSERT_GE(rows[i - 1].at("memory").get<std::uint64_t>(), row.at("memory").get<std::uint64_t>());
    }
    if (row.at("self") == true) {
      EXPECT_EQ(row.at("protected"), true);
    }
    if (row.at("pid") == child.pid()) {
      child_seen = true;
      EXPECT_EQ(row.at("name"), "sl) eep");
      EXPECT_EQ(row.at("protected"), false);
      EXPECT_EQ(row.at("self"), false);
    }
  }
  EXPECT_NE(self_pid(rows), 0u);
  // The table is cut at 150 rows; a small sleep may fall below the cut on a busy machine.
  if (rows.size() < 150) {
    EXPECT_TRUE(child_seen);
  }
}

TEST(ProcsDriver, KillChecksInOrderAndEndsTheChild) {
  testsupport::SleepChild child("sl) eep");
  testsupport::DriverSession driver;
  // The pid comes from the driver's own list because the first case must name the driver process,
  // not this test's.
  const std::uint32_t own = self_pid(driver.call("list_processes").reply.at("data"));
  ASSERT_NE(own, 0u);
  struct Case {
    json pid;
    std::string raw;
  } cases[] = {
      {own, R"({"success":false,"error":"Cannot terminate Vantorel itself"})"},
      {1, R"({"success":false,"error":"This is a system process and cannot be terminated"})"},
      {4000000, R"({"success":false,"error":"The process no longer exists"})"},
      {child.pid(), R"({"success":true,"data":{"killed":true,"name":"sl) eep","pid":)" + std::to_string(child.pid()) + "}}"},
      {child.pid(), R"({"success":false,"error":"The process no longer exists"})"},
  };
  // The order matters: the child's pid comes twice, the first call ends it and the second must
  // report it gone, although reap() is only called after the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pid.dump());
    auto answer = driver.call("kill_process", {{"pid", c.pid}});
    ASSERT_FALSE(answer.reject) << *answer.reject;
    EXPECT_EQ(answer.raw, c.raw);
  }
  // The signal alone does not tell who sent it, since the test without permission also reaps a
  // SIGKILL. ended_by_other() tells the two apart: true here, false there.
  EXPECT_EQ(child.reap(), SIGKILL);
  EXPECT_TRUE(child.ended_by_other());
}

TEST(ProcsDriver, KillRefusesBadIdsAtTheRouterAndZombiesAsGone) {
  testsupport::SleepChild child("vt-zombie");
  // A zombie still has its pid and its /proc entry, and kill() on it succeeds, so a check for mere
  // existence would report a kill that ended nothing.
  child.kill_unreaped();
  testsupport::DriverSession driver;
  // Each value fails to be an unsigned 32-bit integer in its own way: negative, fractional,
  // 4294967296 (one past the largest, 4294967295), text and null. These must come back as a
  // reject, not as a reply with success false.
  for (const json& bad : {json(-1), json(1.5), json(4294967296ULL), json("12"), json(nullptr)}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_TRUE(driver.call("kill_process", {{"pid", bad}}).reject);
  }
  EXPECT_TRUE(driver.call("kill_process", json::object()).reject);
  EXPECT_EQ(driver.call("kill_process", {{"pid", child.pid()}}).raw,
            R"({"success":false,"error":"The process no longer exists"})");
}

TEST(ProcsDriver, KillWithoutPermissionIsReportedAndLeavesTheProcess) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the driver as another user";
  testsupport::SleepChild child("vt-not-yours");
  testsupport::TempDir dir;
  const std::string nobody = "65534";
  // The outer shell opens the output file before setpriv changes the user, so the driver needs no
  // right to write in the folder. The request sits in single quotes to keep the JSON's double
  // quotes intact.
  const std::string run = "echo '{\"id\":1,\"cmd\":\"kill_process\",\"args\":{\"pid\":" + std::to_string(child.pid()) +
                          "}}' | XDG_CONFIG_HOME='" + dir.path().string() + "' ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=" +
                          nobody + " --regid=" + nobody + " --clear-groups '" VANTOREL_DRIVER "' > '" +
                          (dir.path() / "out").string() + "' 2>/dev/null";
  if (std::system(run.c_str()) != 0) GTEST_SKIP() << "cannot run the driver as nobody (setpriv or file access missing)";
  std::ifstream out(dir.path() / "out");
  std::string line;
  std::getline(out, line);
  // The x delimiter is needed because the message itself contains a closing parenthesis followed
  // by a quote, which would end a plain raw string early.
  EXPECT_EQ(line, R"x({"id":1,"reply":{"success":false,"error":"The process could not be terminated (insufficient permissions?)"}})x");
  EXPECT_EQ(child.reap(), SIGKILL);
  EXPECT_FALSE(child.ended_by_other());
}

// Keys are passed with their colon, as /proc/meminfo prints them, and its kB figures become bytes:
// "MemTotal: 1000 kB" gives 1024000. Reading the rest of the line also copes with lines that have
// no unit. A key that is not found gives 0.
std::uint64_t meminfo_bytes(const std::string& key) {
  std::ifstream file("/proc/meminfo");
  std::string k, unit;
  std::uint64_t v = 0;
  while (file >> k >> v) {
    std::getline(file, unit);
    if (k == key) return v * 1024;
  }
  return 0;
}

TEST(ProcsDriver, MemoryRecordsFollowProcAndNothingIsTrimmed) {
  testsupport::DriverSession driver;
  auto info = driver.call("get_memory_info");
  const json& data = info.reply.at("data");
  std::vector<std::string> keys;
  for (const auto& [k, v] : data.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"available", "free", "percentUsed", "total", "used"}));
  EXPECT_EQ(data.at("total"), meminfo_bytes("MemTotal:"));
  EXPECT_EQ(data.at("free"), data.at("available"));
  const auto total = data.at("total").get<std::uint64_t>();
  const auto available = data.at("available").get<std::uint64_t>();
  // Checked against the same reply, not a second read of /proc, because available memory moves
  // between two reads.
  EXPECT_EQ(data.at("used"), total - available);
  // Rounded to the nearest whole number, halves up: a total of 16000 with 6000 available is 62.5
  // percent used and is reported as 63.
  EXPECT_EQ(data.at("percentUsed"), std::llround(static_cast<double>(total - available) / total * 100));

  auto own = driver.call("get_process_memory");
  ASSERT_EQ(own.reply.at("success"), true);
  EXPECT_GT(own.reply.at("data").at("resident").get<std::uint64_t>(), 0u);
  EXPECT_GT(own.reply.at("data").at("virtual").get<std::uint64_t>(), 0u);
  // The figures change from run to run, so only the start of the raw reply can be compared byte
  // for byte.
  EXPECT_TRUE(own.raw.starts_with(R"({"success":true,"data":{"resident":)"));

  auto trim = driver.call("optimize_memory");
  const json& result = trim.reply.at("data");
  EXPECT_EQ(result.at("freed"), 0);
  EXPECT_EQ(result.at("trimmed"), 0);
  EXPECT_TRUE(trim.raw.starts_with(R"({"success":true,"data":{"after":)"));
}

// The children of `parent` started from the picture decoder program (the one
// beside the driver, as beside the tests).
std::vector<std::uint32_t> decoders_of(std::uint32_t parent) {
  namespace fs = std::filesystem;
  // The exe links read below hold resolved paths, so the program's path is made canonical or a
  // symlink in it would keep them from matching.
  const fs::path program = fs::canonical(platform::picture_decoder_program());
  std::vector<std::uint32_t> out;
  std::error_code ec;
  // Linux lists a child under the thread that started it, so each thread of the parent is read. If
  // a process goes away meanwhile, ec takes the error and the entry simply does not match.
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(parent) + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    std::uint32_t pid = 0;
    while (children >> pid)
      if (fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) == program) out.push_back(pid);
  }
  return out;
}

// The picture decoders are the program's own, as its web view's helpers are:
// listed as itself, refused when asked to end, and still decoding after.
TEST(ProcsDriver, ThePictureDecodersAreItselfAndAreNotEnded) {
  testsupport::TempDir dir;
  const auto picture = dir.write("red.png", testsupport::png_filled(8, 8, {255, 0, 0}));
  testsupport::DriverSession driver;
  const std::uint32_t own = self_pid(driver.call("list_processes").reply.at("data"));
  ASSERT_NE(own, 0u);
  ASSERT_EQ(driver.call("get_file_preview", {{"path", picture.string()}}).reply.at("success"), true);
  const auto decoders = decoders_of(own);
  // With no decoder running, the loop below would check nothing and still pass.
  ASSERT_FALSE(decoders.empty());

  const auto listed = driver.call("list_processes");
  std::map<std::uint32_t, json> rows;
  for (const auto& row : listed.reply.at("data")) rows[row.at("pid").get<std::uint32_t>()] = row;
  ASSERT_FALSE(rows.empty());
  for (std::uint32_t pid : decoders) {
    SCOPED_TRACE(pid);
    // The table is cut at 150 rows; a small decoder may fall below the cut on a busy machine.
    if (rows.contains(pid)) {
      EXPECT_EQ(rows[pid].at("self"), true);
    }
    EXPECT_EQ(driver.call("kill_process", {{"pid", pid}}).raw, R"({"success":false,"error":"Cannot terminate Vantorel itself"})");
    // Signal 0 sends nothing and only asks whether the pid exists.
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);
  }
  // The same pids as before: no decoder was ended and quietly replaced by a new one.
  EXPECT_EQ(decoders_of(own), decoders);
  auto again = driver.call("get_file_preview", {{"path", picture.string()}});
  EXPECT_EQ(again.reply.at("success"), true) << again.raw;
}

// A terminal opened from the page, and what runs in it, belong to the user:
// listed as not the program, and ended when asked.
TEST(ProcsDriver, ATerminalTheProgramOpenedIsNotItself) {
  filetests::Sandbox box;
  const auto script = box.bin / "x-terminal-emulator";
  // The script records its own pid and that of the sleep it puts in the background, then waits, so
  // both processes stay alive until they are killed.
  std::ofstream(script) << "#!/bin/sh\n"
                        << "echo $$ > " << filetests::quoted((box.records / "terminal").string()) << "\n"
                        << "sleep 600 &\n"
                        << "echo $! > " << filetests::quoted((box.records / "shell").string()) << "\n"
                        << "wait\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // Polls for about ten seconds (1000 times 10 ms), since the script runs on its own time after
  // open_terminal has answered. A file that exists but is still empty fails the read and is tried
  // again; 0 means the time ran out.
  auto read_pid = [&box](const std::string& name) {
    for (int i = 0; i < 1000; ++i) {
      std::ifstream in(box.records / name);
      std::uint32_t pid = 0;
      if (in >> pid && pid > 0) return pid;
      usleep(10000);
    }
    return std::uint32_t{0};
  };
  testsupport::DriverSession driver(box.env());
  ASSERT_EQ(driver.call("open_terminal", {{"path", box.root.path().string()}}).reply.at("success"), true);
  const std::uint32_t terminal = read_pid("terminal");
  const std::uint32_t shell = read_pid("shell");
  ASSERT_NE(terminal, 0u);
  ASSERT_NE(shell, 0u);

  std::map<std::uint32_t, bool> self;
  const auto listed = driver.call("list_processes");
  for (const auto& row : listed.reply.at("data")) self[row.at("pid").get<std::uint32_t>()] = row.at("self").get<bool>();
  // The list may lack either row. Without contains(), operator[] would insert false and the check
  // would pass with nothing listed.
  if (self.contains(terminal)) {
    EXPECT_FALSE(self[terminal]);
  }
  if (self.contains(shell)) {
    EXPECT_FALSE(self[shell]);
  }

  // The terminal first: once its shell's command ends, it would end by itself.
  for (std::uint32_t pid : {terminal, shell}) {
    SCOPED_TRACE(pid);
    auto answer = driver.call("kill_process", {{"pid", pid}});
    // EXPECT, not ASSERT, so that a failure still reaches the cleanup below.
    EXPECT_EQ(answer.reply.at("success"), true) << answer.raw;
    // Leave nothing of this test running, whatever the answer was.
    if (answer.reply.at("success") != true) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
}

}  // namespace
