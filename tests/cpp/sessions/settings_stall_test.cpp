// A read of the settings file that stalls (a network home, a disk that
// spins up) never holds the window's thread: the driver runs each command
// where the window does, so a command it answers while every opening of
// settings.json is held is one the window answers too.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "sessions/settings_store.h"
#include "support/driver_pipe.h"
#include "support/open_gate.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// How long a test waits for an answer while the read is held before it
// lets the read go (and fails): far longer than a command that does not
// wait takes, even on a loaded machine.
constexpr std::chrono::seconds kPatience{10};

TEST(SettingsStall, CommandsAreAnsweredWhileTheSettingsReadIsHeld) {
  filetests::Sandbox box;
  const fs::path keep = box.home / "keep";
  fs::create_directories(keep);
  std::ofstream(keep / "a.txt") << "a";
  const fs::path file = box.config / "vantorel/settings.json";
  fs::create_directories(file.parent_path());
  const std::pair<std::string, json> cases[] = {
      {"load_settings", json::object()},
      {"get_tray_enabled", json::object()},
      {"get_apfs_schedule", json::object()},
      {"save_settings", {{"settings", {{"theme", "light"}}}}},
      {"delete_permanent", {{"path", (keep / "a.txt").string()}}},
      {"delete_path", {{"path", (keep / "a.txt").string()}}},
  };
  for (const auto& [cmd, args] : cases) {
    SCOPED_TRACE(cmd);
    std::ofstream(file) << R"({"theme": "dark"})";
    testsupport::DriverSession driver({.config_home = box.config, .env = box.env(), .wrapper = {}, .driver = {}});
    ASSERT_EQ(driver.call("get_app_version").reply.at("success"), true);
    // Changed by hand: the next read of the settings opens the file.
    std::ofstream(file) << json{{"theme", "dark"}, {"protectedFolders", {keep.string()}}}.dump();
    testsupport::OpenGate gate(file);
    if (gate.refused()) GTEST_SKIP() << "watching openings is not allowed here (errno " << gate.refused() << ")";
    driver.send_line(filetests::request(900, cmd, args));
    ASSERT_TRUE(gate.wait_held()) << "the settings were never read";
    std::jthread patience([&gate](std::stop_token stop) {
      std::mutex m;
      std::condition_variable_any cv;
      std::unique_lock hold(m);
      cv.wait_for(hold, stop, kPatience, [] { return false; });
      gate.release();
    });
    const auto version = driver.call("get_app_version");
    EXPECT_TRUE(gate.holding()) << "answered only once the read went on";
    EXPECT_EQ(version.reply.at("success"), true);
    gate.release();
    patience.request_stop();
    driver.finish();
    EXPECT_GE(filetests::answer_index(driver.lines(), 900), 0) << "the held command is answered once the read goes on";
    EXPECT_TRUE(fs::exists(keep / "a.txt")) << "the protection read through the stall holds";
  }
}

}  // namespace
