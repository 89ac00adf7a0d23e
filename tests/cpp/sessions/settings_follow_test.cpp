// The settings file is the truth: what another process or a hand edit wrote
// is what the next command of a running driver sees, and its saves merge
// into what the file holds instead of writing back what it read long ago.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "sessions/settings_store.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::slurp;

testsupport::DriverOptions options_of(const filetests::Sandbox& box) {
  return {.config_home = box.config, .env = box.env(), .wrapper = {}, .driver = {}};
}

// Written in place, as an editor that does not replace the file does: same
// inode, only the contents and times change.
void edit_by_hand(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::in | std::ios::out | std::ios::trunc) << text;
}

// A folder protected while the driver runs, by a second process's save or
// by a hand edit of the file, is honoured by the driver's next delete.
TEST(SettingsFollow, AProtectionSavedElsewhereHoldsForTheNextDelete) {
  for (const bool by_hand : {false, true}) {
    SCOPED_TRACE(by_hand ? "a hand edit" : "another process");
    filetests::Sandbox box;
    const fs::path keep = box.home / "keep";
    fs::create_directories(keep);
    std::ofstream(keep / "a.txt") << "a";
    std::ofstream(keep / "b.txt") << "b";
    const fs::path file = box.config / "vantorel/settings.json";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << R"({"theme": "dark"})";

    testsupport::DriverSession running(options_of(box));
    // The running driver has read the file before the protection came.
    EXPECT_EQ(running.call("load_settings").raw, R"({"success":true,"data":{"theme":"dark"}})");
    if (by_hand) {
      edit_by_hand(file, json{{"theme", "dark"}, {"protectedFolders", {keep.string()}}}.dump());
    } else {
      testsupport::DriverSession other(options_of(box));
      EXPECT_EQ(other.call("save_settings", {{"settings", {{"protectedFolders", {keep.string()}}}}}).raw,
                testsupport::kSucceeded);
    }
    for (const auto& [cmd, name] : {std::pair{"delete_permanent", "a.txt"}, std::pair{"delete_path", "b.txt"}}) {
      SCOPED_TRACE(cmd);
      const std::string path = (keep / name).string();
      EXPECT_EQ(running.call(cmd, {{"path", path}}).raw,
                R"({"success":false,"error":")" + path + " is inside a protected folder (" + keep.string() +
                    R"(). Remove the protection in Settings first."})");
      EXPECT_TRUE(fs::exists(keep / name));
    }
  }
}

// The page adds an entry as it does: it reads the list, puts its entry
// first and saves the list with the one it read as its base. Both drivers
// read before either saves, so each one's base lacks the other's entry.
TEST(SettingsFollow, TwoProcessesAddingToAListLoseNone) {
  const std::pair<std::string, bool> lists[] = {{"favorites", true}, {"scan_history", false}};
  for (const auto& [key, objects] : lists) {
    SCOPED_TRACE(key);
    filetests::Sandbox box;
    testsupport::DriverSession first(options_of(box));
    testsupport::DriverSession second(options_of(box));
    auto entry = [&, objects = objects](const std::string& path) {
      return objects ? json{{"path", path}, {"label", path}} : json(path);
    };
    auto list_in = [&](testsupport::DriverSession& driver) {
      const json data = driver.call("load_settings").reply.at("data");
      return data.contains(key) ? data.at(key) : json::array();
    };
    auto add = [&](testsupport::DriverSession& driver, const json& base, const std::string& path) {
      json list = json::array({entry(path)});
      for (const auto& item : base) list.push_back(item);
      return driver.call("save_settings", {{"settings", {{key, list}}}, {"base", {{key, base}}}}).raw;
    };
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(round);
      const json first_read = list_in(first);
      const json second_read = list_in(second);
      const std::string mine = "/first/" + std::to_string(round);
      const std::string theirs = "/second/" + std::to_string(round);
      EXPECT_EQ(add(first, first_read, mine), testsupport::kSucceeded);
      // The race happened: the second saves a list made before the first's entry.
      EXPECT_EQ(std::count(second_read.begin(), second_read.end(), entry(mine)), 0);
      EXPECT_EQ(add(second, second_read, theirs), testsupport::kSucceeded);
    }
    const json stored = settings::read_file(box.config / "vantorel/settings.json").at(key);
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(2 * kRounds)) << stored;
    for (int round = 0; round < kRounds; ++round)
      for (const auto* who : {"/first/", "/second/"})
        EXPECT_EQ(std::count(stored.begin(), stored.end(), entry(who + std::to_string(round))), 1) << who << round;
    EXPECT_EQ(list_in(first), stored) << "both drivers show the list as stored";
    EXPECT_EQ(list_in(second), stored);
  }
}

// The start page records a finished scan as the page does: it reads the
// snapshots, sets its path's record and saves them with the ones it read
// as their base. Both drivers read before either saves.
TEST(SettingsFollow, TwoProcessesAddingSnapshotsLoseNeither) {
  filetests::Sandbox box;
  testsupport::DriverSession first(options_of(box));
  testsupport::DriverSession second(options_of(box));
  auto snapshots_in = [](testsupport::DriverSession& driver) {
    const json data = driver.call("load_settings").reply.at("data");
    return data.contains("scan_snapshots") ? data.at("scan_snapshots") : json::object();
  };
  auto record = [](const std::string& path, int round) { return json{{"size", round}, {"time", round}, {"path", path}}; };
  auto add = [&](testsupport::DriverSession& driver, const json& base, const std::string& path, int round) {
    json snapshots = base;
    snapshots[path] = record(path, round);
    return driver.call("save_settings", {{"settings", {{"scan_snapshots", snapshots}}}, {"base", {{"scan_snapshots", base}}}}).raw;
  };
  constexpr int kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const json first_read = snapshots_in(first);
    const json second_read = snapshots_in(second);
    // Each scans a new folder, then its own folder again, both saved from
    // what it read before the other's saves.
    for (const auto& [driver, read, path, again] :
         {std::tuple{&first, &first_read, "/first/" + std::to_string(round), "/a"},
          std::tuple{&second, &second_read, "/second/" + std::to_string(round), "/b"}}) {
      EXPECT_EQ(add(*driver, *read, path, round), testsupport::kSucceeded);
      EXPECT_EQ(add(*driver, *read, again, round), testsupport::kSucceeded);
    }
    // The race happened: the second saved snapshots read before the first's.
    EXPECT_FALSE(second_read.contains("/first/" + std::to_string(round)));
  }
  const json stored = settings::read_file(box.config / "vantorel/settings.json").at("scan_snapshots");
  for (int round = 0; round < kRounds; ++round)
    for (const auto* who : {"/first/", "/second/"}) {
      const std::string path = who + std::to_string(round);
      EXPECT_EQ(stored.value(path, json()), record(path, round)) << path;
    }
  EXPECT_EQ(stored.value("/a", json()), record("/a", kRounds - 1));
  EXPECT_EQ(stored.value("/b", json()), record("/b", kRounds - 1));
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(2 * kRounds + 2)) << stored;
  EXPECT_EQ(snapshots_in(first), stored) << "both drivers show the snapshots as stored";
  EXPECT_EQ(snapshots_in(second), stored);
}

// A file that held no object at start (every save refused) and is then put
// right by hand is read again: the next save is written at once.
TEST(SettingsFollow, ARepairedFileIsReadAgainAndSavesAtOnce) {
  filetests::Sandbox box;
  const fs::path file = box.config / "vantorel/settings.json";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "[1,2]";
  testsupport::DriverSession running(options_of(box));
  EXPECT_EQ(running.call("load_settings").raw, R"({"success":true,"data":[1,2]})");
  EXPECT_EQ(running.call("save_settings", {{"settings", {{"lang", "de"}}}}).raw,
            R"({"success":false,"error":"Failed to save settings"})");
  edit_by_hand(file, R"({"theme": "dark"})");
  EXPECT_EQ(running.call("load_settings").raw, R"({"success":true,"data":{"theme":"dark"}})");
  EXPECT_EQ(running.call("save_settings", {{"settings", {{"lang", "de"}}}}).raw, testsupport::kSucceeded);
  EXPECT_EQ(slurp(file), "{\n  \"lang\": \"de\",\n  \"theme\": \"dark\"\n}");
}

// A save carries only its own keys: what another process saved meanwhile
// under other keys stays, and the running driver shows both.
TEST(SettingsFollow, ASaveKeepsTheKeysAnotherProcessSavedMeanwhile) {
  filetests::Sandbox box;
  testsupport::DriverSession first(options_of(box));
  EXPECT_EQ(first.call("save_settings", {{"settings", {{"theme", "dark"}}}}).raw, testsupport::kSucceeded);
  {
    testsupport::DriverSession second(options_of(box));
    EXPECT_EQ(second.call("save_settings", {{"settings", {{"language", "de"}, {"theme", "light"}}}}).raw,
              testsupport::kSucceeded);
  }
  EXPECT_EQ(first.call("save_settings", {{"settings", {{"accent_color", "#123456"}}}}).raw, testsupport::kSucceeded);
  EXPECT_EQ(first.call("load_settings").raw,
            R"({"success":true,"data":{"accent_color":"#123456","language":"de","theme":"light"}})");
}

}  // namespace
