// The settings as the driver serves them: every command that reads them sees
// the saves asked before it, reads never queue behind a write that waits on
// another process's lock, and the write-through leaves nothing half done at
// the end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "engines/fileops/png.h"
#include "platform/files.h"
#include "support/temp_dir.h"
#include "support/driver_pipe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using filetests::answer_index;
using filetests::request;

using testsupport::slurp;

// The reply part of the answer to `id` among `lines`, or "<none>".
std::string reply_of(const std::vector<std::string>& lines, int id) {
  const long at = answer_index(lines, id);
  if (at < 0) return "<none>";
  const std::string prefix = R"({"id":)" + std::to_string(id) + ",";
  return "{" + lines[static_cast<std::size_t>(at)].substr(prefix.size());
}

std::string protected_refusal(const std::string& path, const std::string& entry) {
  return R"({"reply":{"success":false,"error":")" + path + " is inside a protected folder (" + entry +
         R"(). Remove the protection in Settings first."}})";
}

// A protection saved just before a delete holds for that delete, whether the
// save's write goes through at once or waits on another process's lock.
TEST(SettingsDriver, AProtectionSavedJustBeforeADeleteHoldsForIt) {
  for (const bool lock_held : {false, true}) {
    SCOPED_TRACE(lock_held ? "lock held by another process" : "lock free");
    filetests::Sandbox box;
    const fs::path keep = box.home / "keep";
    fs::create_directories(keep);
    std::ofstream(keep / "a.txt") << "a";
    std::ofstream(keep / "b.txt") << "b";
    fs::create_directories(box.config / "vantorel");
    std::optional<platform::FileLock> held;
    if (lock_held) {
      auto taken = platform::FileLock::acquire(box.config / "vantorel/settings.json.lock", std::chrono::milliseconds(0));
      ASSERT_TRUE(taken.has_value());
      held.emplace(std::move(*taken));
    }
    const std::string a = (keep / "a.txt").string();
    const std::string b = (keep / "b.txt").string();
    auto lines = filetests::run_driver_with(
        {request(1, "save_settings", {{"settings", {{"protectedFolders", {keep.string()}}}}}),
         request(2, "delete_permanent", {{"path", a}}), request(3, "delete_path", {{"path", b}})},
        box.env());
    EXPECT_EQ(reply_of(lines, 2), protected_refusal(a, keep.string()));
    EXPECT_EQ(reply_of(lines, 3), protected_refusal(b, keep.string()));
    EXPECT_TRUE(fs::exists(keep / "a.txt"));
    EXPECT_TRUE(fs::exists(keep / "b.txt"));
  }
}

// While another process keeps the settings' lock, saves queue for the one
// writer and collapse into one write; a load answers at once with what they
// saved, and commands that need the pool are not held up by them.
TEST(SettingsDriver, ReadsAndOtherCommandsDoNotQueueBehindSavesOnAHeldLock) {
  filetests::Sandbox box;
  fs::create_directories(box.config / "vantorel");
  auto held = platform::FileLock::acquire(box.config / "vantorel/settings.json.lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(held.has_value());
  const std::vector<std::uint8_t> red(16 * 16 * 4, 0xFF);
  const auto png = fileops::png_from_rgba(red);
  std::ofstream(box.home / "red.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const fs::path log = box.root.path() / "driver.log";

  constexpr int kSaves = 20;
  std::vector<std::string> requests;
  for (int i = 0; i < kSaves; ++i)
    requests.push_back(request(100 + i, "save_settings", {{"settings", {{"n", i}, {"k" + std::to_string(i), true}}}}));
  requests.push_back(request(1, "load_settings"));
  requests.push_back(request(2, "list_processes"));
  requests.push_back(request(3, "get_file_preview", {{"path", (box.home / "red.png").string()}}));
  // The driver's log (standard error) is kept to count the writes tried.
  auto run = testsupport::run_driver(
      requests, {.config_home = {}, .env = box.env(), .wrapper = "sh -c 'exec \"$0\" 2>" + log.string() + "'", .driver = {}});
  EXPECT_EQ(run.exit_code, 0);

  const json loaded = json::parse(reply_of(run.lines, 1)).at("reply");
  ASSERT_EQ(loaded.at("success"), true) << loaded;
  EXPECT_EQ(loaded.at("data").at("n"), kSaves - 1) << "the load answers what was saved before it";
  for (int i = 0; i < kSaves; ++i) EXPECT_EQ(loaded.at("data").value("k" + std::to_string(i), false), true) << i;
  EXPECT_NE(reply_of(run.lines, 2).find(R"("success":true)"), std::string::npos) << reply_of(run.lines, 2);
  EXPECT_NE(reply_of(run.lines, 3).find(R"("success":true)"), std::string::npos) << reply_of(run.lines, 3);
  // Every save tells that its write failed, once the lock wait ran out.
  for (int i = 0; i < kSaves; ++i)
    EXPECT_EQ(reply_of(run.lines, 100 + i), R"({"reply":{"success":false,"error":"Failed to save settings"}})") << i;
  // The load answered before the writer had given up on every save.
  EXPECT_LT(answer_index(run.lines, 1), answer_index(run.lines, 100 + kSaves - 1));

  std::ifstream in(log);
  int waits = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("stayed locked") != std::string::npos) ++waits;
  EXPECT_GE(waits, 1);
  EXPECT_LT(waits, kSaves) << "queued saves wait on the lock together, not one by one";
  EXPECT_FALSE(fs::exists(box.config / "vantorel/settings.json")) << "nothing was written";
}

// A save asked just before the end (of input, or by exit_app) is written
// before the driver leaves, and leaves no temporary file behind.
TEST(SettingsDriver, TheEndWaitsForTheSavesAskedBeforeIt) {
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"end of input", {request(1, "save_settings", {{"settings", {{"theme", "light"}}}})}},
      {"exit_app", {request(1, "save_settings", {{"settings", {{"theme", "light"}}}}), request(2, "exit_app")}},
  };
  for (const auto& [label, requests] : cases) {
    SCOPED_TRACE(label);
    filetests::Sandbox box;
    auto run = testsupport::run_driver(requests, {.config_home = {}, .env = box.env(), .wrapper = {}, .driver = {}});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(reply_of(run.lines, 1), R"({"reply":{"success":true}})");
    EXPECT_EQ(slurp(box.config / "vantorel/settings.json"), "{\n  \"theme\": \"light\"\n}");
    for (const auto& entry : fs::directory_iterator(box.config / "vantorel"))
      EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
  }
}

// A temporary file that a writer of ours left behind (the process ended
// mid-write) is removed at the next start: our exact name, a regular file,
// the running user's. Anything else is left alone: the user's own backup of
// a similar name, another user's file of our shape, a link or a FIFO.
TEST(SettingsDriver, StrayTemporaryFilesOfOursAreRemovedAtTheNextStart) {
  filetests::Sandbox box;
  const fs::path folder = box.config / "vantorel";
  fs::create_directories(folder);
  std::ofstream(folder / "settings.json") << R"({"theme": "dark"})";
  for (const char* name : {"settings.json.vt-tmp-Ab3xZ9", "settings.json.vt-tmp-000000"})
    std::ofstream(folder / name) << "{\n  \"half";
  const std::vector<std::string> kept = {"settings.json.tmp", "settings.json.tmp.backup", "settings.json.tmp.Ab3xZ9",
                                         "settings.json.vt-tmp-toolong1", "notes.vt-tmp-Ab3xZ9",
                                         "settings.json.vt-tmp-ab-cd!", "settings.json.vt-tmp-dirABC",
                                         "settings.json.vt-tmp-link00", "settings.json.vt-tmp-fifo00"};
  for (const auto& name : kept) {
    if (name.ends_with("dirABC")) fs::create_directory(folder / name);
    else if (name.ends_with("link00")) fs::create_symlink(folder / "settings.json", folder / name);
    else if (name.ends_with("fifo00")) ASSERT_EQ(mkfifo((folder / name).c_str(), 0600), 0);
    else std::ofstream(folder / name) << "not ours";
  }
  // Another user's file of our very shape (only root can make one here).
  std::vector<std::string> others;
  if (geteuid() == 0) {
    others.push_back("settings.json.vt-tmp-Other1");
    std::ofstream(folder / others.back()) << "theirs";
    ASSERT_EQ(chown((folder / others.back()).c_str(), 65534, 65534), 0);
  }

  auto run = testsupport::run_driver({request(1, "load_settings")}, {.config_home = {}, .env = box.env(), .wrapper = {}, .driver = {}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(reply_of(run.lines, 1), R"({"reply":{"success":true,"data":{"theme":"dark"}}})");
  EXPECT_FALSE(fs::exists(folder / "settings.json.vt-tmp-Ab3xZ9"));
  EXPECT_FALSE(fs::exists(folder / "settings.json.vt-tmp-000000"));
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(folder / name))) << name;
  for (const auto& name : others) EXPECT_EQ(slurp(folder / name), "theirs") << name;
  EXPECT_EQ(slurp(folder / "settings.json"), R"({"theme": "dark"})");
}

// A settings file kept as a link is written beside its target: what a dead
// writer left there goes too, and only what has our shape for the target's
// own name (the folder is the user's, full of other files).
TEST(SettingsDriver, StrayTemporaryFilesBesideALinkedSettingsFilesTargetAreRemoved) {
  filetests::Sandbox box;
  const fs::path folder = box.config / "vantorel";
  const fs::path dotfiles = box.root.path() / "dotfiles";
  fs::create_directories(folder);
  fs::create_directories(dotfiles);
  std::ofstream(dotfiles / "vantorel.json") << R"({"theme": "dark"})";
  fs::create_symlink(dotfiles / "vantorel.json", folder / "settings.json");
  std::ofstream(dotfiles / "vantorel.json.vt-tmp-Ab3xZ9") << "{\n  \"half";
  const std::vector<std::string> kept = {"settings.json.vt-tmp-Ab3xZ9", "notes.vt-tmp-Ab3xZ9", "vantorel.json.tmp"};
  for (const auto& name : kept) std::ofstream(dotfiles / name) << "not ours";

  auto run = testsupport::run_driver({request(1, "load_settings")}, {.config_home = {}, .env = box.env(), .wrapper = {}, .driver = {}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(reply_of(run.lines, 1), R"({"reply":{"success":true,"data":{"theme":"dark"}}})");
  EXPECT_FALSE(fs::exists(dotfiles / "vantorel.json.vt-tmp-Ab3xZ9"));
  for (const auto& name : kept) EXPECT_EQ(slurp(dotfiles / name), "not ours") << name;
  EXPECT_TRUE(fs::is_symlink(folder / "settings.json"));
  EXPECT_EQ(slurp(dotfiles / "vantorel.json"), R"({"theme": "dark"})");
}

// Each file that could not be read as settings is kept under a name of its
// own, which the log names: a second one never replaces the first.
TEST(SettingsDriver, EveryCorruptFileIsKept) {
  filetests::Sandbox box;
  const fs::path folder = box.config / "vantorel";
  fs::create_directories(folder);
  const fs::path log = box.root.path() / "driver.log";
  const std::string corrupt[] = {"{\"first\": ", "{\"second\": ", "{\"third\": "};
  const std::string copies[] = {"settings.json.corrupt", "settings.json.corrupt.2", "settings.json.corrupt.3"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    testsupport::write_rested(folder / "settings.json", corrupt[i]);
    auto run = testsupport::run_driver({request(1, "save_settings", {{"settings", {{"n", i}}}, {"replace_unreadable", true}})},
                                       {.config_home = {},
                                        .env = box.env(),
                                        .wrapper = "sh -c 'exec \"$0\" 2>" + log.string() + "'",
                                        .driver = {}});
    EXPECT_EQ(reply_of(run.lines, 1), R"({"reply":{"success":true}})");
    EXPECT_EQ(slurp(folder / copies[i]), corrupt[i]);
    EXPECT_NE(slurp(log).find("kept as " + (folder / copies[i]).string() + ","), std::string::npos) << slurp(log);
  }
  EXPECT_EQ(slurp(folder / "settings.json"), "{\n  \"n\": 2\n}");
}

}  // namespace
