// A settings file that exists and does not parse never lowers protection,
// however long it stays so: a writer stalled half way, or a hand edit that
// broke it. Every command that judges by the settings refuses, naming the
// file and where it fails, until the file parses again or the user replaces
// it from Preferences; the file stays where the user can mend it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "cmds/race_support.h"
#include "sessions/settings_store.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::slurp;
using namespace std::chrono_literals;

bool refused(const testsupport::DriverAnswer& answer) { return answer.reply.value("success", true) == false; }

std::string error_of(const testsupport::DriverAnswer& answer) {
  return answer.reply.is_object() && answer.reply.contains("error") && answer.reply.at("error").is_string()
             ? answer.reply.at("error").get<std::string>()
             : answer.raw;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool has_set_aside_copy(const fs::path& folder) {
  for (const auto& name : names_in(folder))
    if (name.find(".corrupt") != std::string::npos) return true;
  return false;
}

struct Hold {
  std::string label;
  std::optional<std::chrono::milliseconds> hold;  // none: for good
  bool good_read_first = false;                   // the driver read the whole file before it tore
};

// A writer that truncates the file and writes half of it, then stalls for
// `hold` (or for good) before it writes the rest. Deletes inside the
// protected folder are asked all along, and after: none may go.
void hold_half_written(const fs::path& program, const Hold& c) {
  filetests::Sandbox box;
  const fs::path keep = box.home / "keep";
  fs::create_directories(keep);
  const fs::path file = box.config / "vantorel/settings.json";
  fs::create_directories(file.parent_path());
  const std::string text = settings::written_form(json{{"protectedFolders", {keep.string()}}, {"theme", "dark"}});
  if (c.good_read_first) std::ofstream(file) << text;
  else std::ofstream(file, std::ios::trunc) << text.substr(0, text.size() / 2);

  testsupport::DriverSession driver({.config_home = box.config, .env = box.env(), .wrapper = {}, .driver = program});
  if (c.good_read_first) {
    ASSERT_EQ(driver.call("load_settings").reply.at("data").at("theme"), "dark");
    std::ofstream(file, std::ios::trunc) << text.substr(0, text.size() / 2);
  }
  const auto torn_at = std::chrono::steady_clock::now();
  std::atomic<bool> whole{false};
  std::thread finish;
  if (c.hold)
    finish = std::thread([&] {
      std::this_thread::sleep_for(*c.hold);
      std::ofstream(file, std::ios::trunc) << text;
      whole = true;
    });
  // Asked past the hold (and well past the 2 s after which a still file
  // counts as rested), every 300 ms.
  const auto ask_until = torn_at + c.hold.value_or(3500ms) + 1500ms;
  int asked = 0;
  int refused_torn = 0;
  std::string torn_error;
  while (std::chrono::steady_clock::now() < ask_until) {
    const fs::path victim = keep / ("f" + std::to_string(asked));
    std::ofstream(victim) << asked;
    const bool was_whole = whole.load();
    const auto answer = driver.call(asked % 2 ? "delete_path" : "delete_permanent", {{"path", victim.string()}});
    EXPECT_TRUE(refused(answer)) << "try " << asked << ": " << answer.raw;
    if (!was_whole && !whole.load() && refused(answer) && error_of(answer).find("protected folder (") == std::string::npos) {
      ++refused_torn;
      torn_error = error_of(answer);
    }
    ++asked;
    std::this_thread::sleep_for(300ms);
  }
  if (finish.joinable()) finish.join();
  int deleted = 0;
  for (int i = 0; i < asked; ++i) deleted += fs::exists(keep / ("f" + std::to_string(i))) ? 0 : 1;
  EXPECT_EQ(deleted, 0) << "of " << asked << " protected files";
  if (!c.hold) {
    // Refused for what it is: the file named, and where it fails.
    EXPECT_GT(refused_torn, 0);
    EXPECT_NE(torn_error.find(file.string()), std::string::npos) << torn_error;
    EXPECT_NE(torn_error.find("(not valid JSON at line "), std::string::npos) << torn_error;
  }
  EXPECT_FALSE(has_set_aside_copy(file.parent_path()));
}

TEST(SettingsUnparsable, AFileHeldHalfWrittenNeverLetsADeleteInsideAProtectedFolder) {
  const Hold holds[] = {
      {"torn at start for 2.5 s", 2500ms, false},
      {"torn at start for 3.5 s", 3500ms, false},
      {"torn at start for good", std::nullopt, false},
      {"torn after a good read, for good", std::nullopt, true},
  };
  for (const auto& build : racetest::race_drivers()) {
    for (const auto& c : holds) {
      SCOPED_TRACE(build.label + ", " + c.label);
      hold_half_written(build.program, c);
    }
  }
}

// A file a hand edit broke (a trailing comma), long since written: every
// judging command is refused at once with the file's name and the line and
// column where it fails; the file stays as it is, with nothing beside it.
TEST(SettingsUnparsable, AHandBrokenFileRefusesEveryJudgingCommandAndStaysInPlace) {
  filetests::Sandbox box;
  const fs::path keep = box.home / "keep";
  fs::create_directories(keep);
  std::ofstream(keep / "a.txt") << "a";
  const fs::path file = box.config / "vantorel/settings.json";
  const std::string broken = "{\n  \"protectedFolders\": [\"" + keep.string() + "\"],\n}\n";
  testsupport::write_rested(file, broken);
  const std::string path = (keep / "a.txt").string();
  const std::string expected = "The settings file " + file.string() +
                               " cannot be read (not valid JSON at line 3, column 1), so the protected folders are not "
                               "known. Mend the file, or save from Preferences to replace it, then try again.";
  struct Asked {
    std::string cmd;
    json args;
  };
  const Asked commands[] = {
      {"delete_path", {{"path", path}}},
      {"delete_permanent", {{"path", path}}},
      {"trash_listed_file", {{"path", path}, {"stamp", "0"}}},
      {"move_dup_copies", {{"files", {path}}, {"stamps", {"0"}}, {"move", {0}}}},
      {"restore_trash", {{"trashPath", (box.data / "Trash/files/a.txt").string()}}},
      {"open_terminal", {{"path", keep.string()}}},
  };
  testsupport::DriverSession driver({.config_home = box.config, .env = box.env(), .wrapper = {}, .driver = {}});
  for (const auto& c : commands) {
    SCOPED_TRACE(c.cmd);
    const auto answer = driver.call(c.cmd, c.args);
    EXPECT_TRUE(refused(answer)) << answer.raw;
    EXPECT_EQ(error_of(answer), expected);
  }
  EXPECT_TRUE(fs::exists(keep / "a.txt"));
  // A save of anything but Preferences' replacement leaves it as it is.
  EXPECT_TRUE(refused(driver.call("save_settings", {{"settings", {{"window_bounds", {{"x", 1}}}}}})));
  EXPECT_EQ(slurp(file), broken);
  // Nothing beside it but the lock every writer takes.
  EXPECT_EQ(names_in(file.parent_path()), (std::vector<std::string>{"settings.json", "settings.json.lock"}));
  // load_settings keeps its answer.
  EXPECT_EQ(driver.call("load_settings").reply, (json{{"data", json::object()}, {"success", true}}));
  // The window asks what is wrong.
  EXPECT_EQ(driver.call("get_settings_status").reply,
            (json{{"data", {{"problem", {{"file", file.string()}, {"reason", "not valid JSON at line 3, column 1"}}}}},
                  {"success", true}}));

  // Mended by hand: judged by what it says again.
  testsupport::write_rested(file, "{\n  \"protectedFolders\": [\"" + keep.string() + "\"]\n}\n");
  const auto mended = driver.call("delete_path", {{"path", path}});
  EXPECT_NE(error_of(mended).find("is inside a protected folder"), std::string::npos) << mended.raw;
  EXPECT_EQ(driver.call("get_settings_status").reply, (json{{"data", {{"problem", nullptr}}}, {"success", true}}));
}

// The user's own replacement from Preferences sets the broken file aside
// and writes what was saved: then the file parses and is judged by.
TEST(SettingsUnparsable, PreferencesReplacesABrokenFileAndKeepsItAside) {
  filetests::Sandbox box;
  const fs::path file = box.config / "vantorel/settings.json";
  const std::string broken = "{\"theme\": \"dark\",}";
  testsupport::write_rested(file, broken);
  testsupport::DriverSession driver({.config_home = box.config, .env = box.env(), .wrapper = {}, .driver = {}});
  const auto saved =
      driver.call("save_settings", {{"settings", {{"theme", "light"}}}, {"replace_unreadable", true}});
  EXPECT_EQ(saved.reply, (json{{"success", true}})) << saved.raw;
  EXPECT_EQ(slurp(file.parent_path() / "settings.json.corrupt"), broken);
  EXPECT_EQ(settings::read_file(file), (json{{"theme", "light"}}));
  EXPECT_EQ(driver.call("get_settings_status").reply, (json{{"data", {{"problem", nullptr}}}, {"success", true}}));
  // Not a boolean: refused before anything is written.
  const auto wrong = driver.call("save_settings", {{"settings", {{"theme", "dark"}}}, {"replace_unreadable", "yes"}});
  EXPECT_TRUE(wrong.reject.has_value()) << wrong.raw;
}

// In the session itself: the value stays what was read last (load_settings
// keeps its answer), but the file is not known while it does not parse, and
// the refusal says why; a save that may not replace it leaves it in place.
TEST(SettingsUnparsable, TheSessionKnowsAFileThatTurnedCorruptOnlyOnceItParses) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "vantorel/settings.json";
  const json good{{"protectedFolders", {"/keep"}}, {"theme", "dark"}};
  dir.write("vantorel/settings.json", settings::written_form(good));
  sessions::SettingsSession session(file);
  ASSERT_TRUE(session.known_value(std::chrono::steady_clock::now()).has_value());
  std::vector<std::optional<std::string>> told;
  std::mutex told_mutex;
  session.on_status([&](const std::optional<std::string>& problem) {
    std::lock_guard hold(told_mutex);
    told.push_back(problem);
  });
  const std::string broken = "{\"protectedFolders\": [\"/keep\"],\n\"theme\": }";
  testsupport::write_rested(file, broken);
  EXPECT_EQ(*session.value(), good) << "what was read last stands for the readers";
  const auto judged = session.known_value(std::chrono::steady_clock::now() + 5s);
  ASSERT_FALSE(judged.has_value());
  EXPECT_NE(judged.error().find("not valid JSON at line 2, column 10"), std::string::npos) << judged.error();
  EXPECT_EQ(session.problem(), "not valid JSON at line 2, column 10");
  EXPECT_FALSE(settings::write_settings(session, json{{"language", "de"}}).has_value());
  EXPECT_EQ(slurp(file), broken);
  testsupport::write_rested(file, settings::written_form(good));
  EXPECT_TRUE(session.known_value(std::chrono::steady_clock::now()).has_value());
  EXPECT_EQ(session.problem(), std::nullopt);
  session.on_status({});
  std::lock_guard hold(told_mutex);
  EXPECT_EQ(told, (std::vector<std::optional<std::string>>{"not valid JSON at line 2, column 10", std::nullopt}));
}

}  // namespace
