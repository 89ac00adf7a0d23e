// The window's thread never waits on what another process holds: the
// settings file's lock, a desktop entry's Icon= naming a FIFO or an image
// whose header claims 60000 x 60000 pixels, a started program that cannot be
// reaped. The driver runs each command where the window runs it (short ones
// on its one command thread), so a page command it answers while those are
// pending is one the window would answer too.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "platform/files.h"
#include "sessions/settings_store.h"
#include "support/driver_pipe.h"
#include "support/limited_user.h"
#include "support/png_fixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using filetests::answer_index;
using filetests::request;

void write_entry(const fs::path& data, const std::string& name, const std::string& exe, const fs::path& icon) {
  fs::create_directories(data / "applications");
  std::ofstream(data / "applications" / (name + ".desktop"))
      << "[Desktop Entry]\nType=Application\nExec=" << exe << " %U\nIcon=" << icon.string() << "\n";
}

TEST(NeverWaits, APageCommandIsAnsweredWhileOthersWaitOnOtherProcesses) {
  filetests::Sandbox box;
  fs::create_directories(box.config / "vantorel");
  auto held = platform::FileLock::acquire(box.config / "vantorel/settings.json.lock", settings::kLockWait);
  ASSERT_TRUE(held.has_value());
  const fs::path fifo = box.root.path() / "fifo-icon";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = box.root.write("huge.png", testsupport::png_claiming(60000, 60000));
  write_entry(box.data, "fifo-browser", "/opt/fifo/browser", fifo);
  write_entry(box.data, "huge-browser", "/opt/huge/browser", huge);

  testsupport::DriverSession driver(box.env());
  driver.send_line(request(101, "save_settings", {{"settings", {{"theme", "light"}}}}));
  driver.send_line(request(102, "get_browser_icon", {{"exe", "/opt/fifo/browser"}}));
  driver.send_line(request(103, "get_browser_icon", {{"exe", "/opt/huge/browser"}}));
  const auto version = driver.call("get_app_version");
  EXPECT_EQ(version.reply.at("success"), true) << version.raw;
  driver.finish();

  const auto& lines = driver.lines();
  const long page_command = answer_index(lines, 1);
  ASSERT_GE(page_command, 0);
  // The save waits for the lock (a bounded time) off the command thread: the
  // page command was answered first.
  const long save = answer_index(lines, 101);
  ASSERT_GE(save, 0);
  EXPECT_LT(page_command, save);
  EXPECT_EQ(lines[save], R"({"id":101,"reply":{"success":false,"error":"Failed to save settings"}})");
  for (int id : {102, 103}) {
    const long icon = answer_index(lines, id);
    ASSERT_GE(icon, 0) << id;
    EXPECT_EQ(lines[icon], R"({"id":)" + std::to_string(id) +
                               R"(,"reply":{"success":false,"error":"Could not extract browser icon"}})");
  }
  EXPECT_FALSE(fs::exists(box.config / "vantorel/settings.json")) << "a failed save writes nothing";
}

// A started program must be reaped by someone; when the one reaper cannot
// be started (the user's process limit leaves no thread), the start fails at
// once with the system's word for it, and the command's thread never waits
// for the child (here a terminal that ignores SIGTERM and stays a while).
TEST(NeverWaits, AStartThatCannotBeReapedFailsAtOnce) {
  if (!testsupport::can_switch_user()) GTEST_SKIP() << "needs root, setpriv and prlimit to run as a limited user";
  filetests::Sandbox box;
  const auto script = box.bin / "x-terminal-emulator";
  std::ofstream(script) << "#!/bin/sh\ntrap '' TERM\nexec sleep 20\n";  // no fork: the limit leaves none
  fs::permissions(script, fs::perms::all);
  fs::permissions(box.root.path(), fs::perms::all);
  // Three threads or processes for the driver's user: its main thread, its
  // input reader and one more, which either the reaper or the terminal gets.
  testsupport::DriverOptions options;
  options.env = box.env();
  options.wrapper = testsupport::as_limited_user(3);
  testsupport::DriverSession driver(options);
  ASSERT_EQ(driver.call("get_app_version").reply.at("success"), true);

  const auto opened = driver.call("open_terminal", {{"path", box.root.path().string()}});
  EXPECT_EQ(opened.raw, R"({"success":false,"error":"Open failed: x-terminal-emulator: Resource temporarily unavailable"})");
  EXPECT_EQ(driver.call("get_app_version").reply.at("success"), true);
}

}  // namespace
