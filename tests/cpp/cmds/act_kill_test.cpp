// A removal, a move to the Trash or Empty Trash that a kill ends at any of its system
// calls (strace ends the driver at the n-th rename, unlink or link of one
// of its threads, for every call and every n until a run ends by itself:
// each instant between two of its calls): the next
// start, and the Trash listing it answers, leave no name of the program's
// own anywhere, no row that names nothing, no journal, and each entry
// either where it was or gone (removed) or in the Trash with its record
// (moved).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmds/race_support.h"
#include "cmds/trash_fixture.h"
#include "core/json_limits.h"
#include "ipc/reply.h"
#include "support/driver_pipe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The calls a kill lands at; strace counts each call apart, per thread.
// Folders made are left out: the instant after a folder an act makes is
// the instant before its next rename.
constexpr const char* kActCalls[] = {"renameat", "renameat2", "unlinkat", "linkat"};
// Kill points tried per run of a scenario, at most; far more than one act makes.
constexpr int kMaxPoints = 60;

bool ours(const std::string& name) { return name.starts_with(".vt-") || name.starts_with(".vantorel-delete-"); }

// Rounds of the whole sweep; VT_KILL_ROUNDS raises it for a longer run by hand.
int rounds() {
  const char* env = std::getenv("VT_KILL_ROUNDS");
  return env ? std::max(1, std::atoi(env)) : 1;
}

class ActKill : public trashtest::TrashFixture {
 protected:
  struct Scenario {
    std::string name;
    std::function<fs::path()> make;  // makes B and gives its path
    std::string cmd;
    bool folder = false;
    bool moves = false;  // to the Trash, else removed
  };

  // The driver run once with `requests`, under `wrapper`; true when it
  // ended by itself (the kill point lay beyond the run).
  bool run(const fs::path& driver, const std::vector<std::string>& requests, const std::string& wrapper) const {
    testsupport::DriverOptions options{.config_home = config(), .env = {{"ASAN_OPTIONS", "detect_leaks=0"}},
                                       .wrapper = wrapper, .driver = driver};
    return testsupport::run_driver(requests, options).exit_code == 0;
  }

  static std::string request(const std::string& cmd, const json& args) {
    return ipc::dump_json(json{{"id", 1}, {"cmd", cmd}, {"args", args}});
  }

  // The rows of a Trash listing by a fresh driver, which puts right first
  // what the last run left.
  json next_start_listing(const fs::path& driver) const {
    testsupport::DriverOptions options{.config_home = config(), .env = {}, .wrapper = {}, .driver = driver};
    auto out = testsupport::run_driver({request("list_trash", json::object())}, options);
    for (const auto& line : out.lines) {
      auto parsed = core::parse_capped(line, true).value;
      if (parsed.is_object() && parsed.contains("reply")) return parsed["reply"]["data"];
    }
    return json::array();
  }

  // A row of this test's own Trash: the listing shows the trashes of every
  // volume mounted, those other tests mount and fill meanwhile included.
  bool in_home_trash(const std::string& path) const { return path.starts_with(trash().string() + "/"); }

  // What must hold after the next start, whatever instant the kill met.
  void expect_settled(const Scenario& s, const fs::path& b, const json& rows, std::vector<std::string>& faults) const {
    auto fault = [&](const std::string& what) { faults.push_back(what); };
    for (const fs::path& dir : {b.parent_path(), trash() / "files", trash() / "info"}) {
      std::error_code ec;
      for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (ours(it->path().filename().string())) fault("a name of ours left: " + it->path().string());
    }
    const fs::path acts = config() / "vantorel/acts";
    if (fs::exists(acts) && !fs::is_empty(acts)) fault("a journal left");
    int rows_of_b = 0;
    for (const auto& row : rows) {
      const std::string path = row.value("path", "");
      if (!in_home_trash(path)) continue;
      if (ours(fs::path(path).filename().string())) fault("a row named by a name of ours: " + path);
      if (!fs::exists(fs::symlink_status(path))) fault("a row whose item is gone: " + path);
      rows_of_b += row.value("original_path", "") == b.string();
    }
    const bool at_home = fs::exists(fs::symlink_status(b));
    if (s.moves) {
      if (at_home == (rows_of_b == 1) || rows_of_b > 1)
        fault("the entry is " + std::string(at_home ? "at home" : "not at home") + " with " +
              std::to_string(rows_of_b) + " rows");
    } else if (at_home && s.folder && !fs::is_directory(b)) {
      fault("the folder's name holds something else");
    }
  }

  void sweep(const Scenario& s) {
    for (const auto& program : racetest::race_drivers()) {
      SCOPED_TRACE(s.name + ", " + program.label);
      int kills = 0;
      std::vector<std::string> faults;
      for (int round = 0; round < rounds(); ++round) {
        for (const char* call : kActCalls) {
          for (int n = 1; n <= kMaxPoints; ++n) {
            const fs::path b = s.make();
            const std::string wrapper = std::string("strace -f -o /dev/null -e trace=") + call + " -e inject=" + call +
                                        ":signal=KILL:when=" + std::to_string(n);
            const bool ended = run(program.program, {request(s.cmd, {{"path", b.string()}})}, wrapper);
            kills += !ended;
            std::vector<std::string> found;
            expect_settled(s, b, next_start_listing(program.program), found);
            for (auto& f : found) faults.push_back("killed at " + std::string(call) + " " + std::to_string(n) + ": " + f);
            fs::remove_all(home() / "fx");
            fs::remove_all(trash());
            if (ended) break;
          }
        }
      }
      std::cout << "[ kill ] " << s.name << " (" << program.label << "): " << kills << " kills, " << faults.size()
                << " faults\n";
      EXPECT_GT(kills, 0) << "no run was ended by a kill: this proves nothing";
      EXPECT_EQ(faults, std::vector<std::string>{});
    }
  }

  fs::path file_b() const {
    fs::create_directories(home() / "fx");
    std::ofstream(home() / "fx/b") << "B";
    return home() / "fx/b";
  }
  fs::path folder_b() const {
    fs::create_directories(home() / "fx/b/sub");
    std::ofstream(home() / "fx/b/one") << "1";
    std::ofstream(home() / "fx/b/sub/two") << "2";
    return home() / "fx/b";
  }
};

// Empty Trash ended at each of its calls: the next start's listing shows
// no row whose item is gone (such a row can be neither restored nor
// deleted), and no journal is left.
TEST_F(ActKill, AnEmptyingKilledAnywhereLeavesNoRowThatNamesNothing) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace (which ends the driver at a call) is missing";
  for (const auto& program : racetest::race_drivers()) {
    SCOPED_TRACE(program.label);
    int kills = 0;
    std::vector<std::string> faults;
    for (const char* call : kActCalls) {
      for (int n = 1; n <= kMaxPoints; ++n) {
        for (const char* name : {"a", "b", "c"}) {
          const std::string original = (home() / "fx" / name).string();
          add_item(name, name, &original);
        }
        fs::create_directories(trash() / "files/d/sub");
        std::ofstream(trash() / "files/d/sub/two") << "2";
        std::ofstream(trash() / "info/d.trashinfo") << "[Trash Info]\nPath=" << (home() / "fx/d").string()
                                                     << "\nDeletionDate=2024-02-26T08:41:29\n";
        const std::string wrapper = std::string("strace -f -o /dev/null -e trace=") + call + " -e inject=" + call +
                                    ":signal=KILL:when=" + std::to_string(n);
        const bool ended = run(program.program, {request("empty_trash", json::object())}, wrapper);
        kills += !ended;
        const json rows = next_start_listing(program.program);
        auto fault = [&](const std::string& what) {
          faults.push_back("killed at " + std::string(call) + " " + std::to_string(n) + ": " + what);
        };
        for (const auto& row : rows)
          if (in_home_trash(row.value("path", "")) && !fs::exists(fs::symlink_status(row.value("path", "")))) fault("a row whose item is gone: " + row.dump());
        const fs::path acts = config() / "vantorel/acts";
        if (fs::exists(acts) && !fs::is_empty(acts)) fault("a journal left");
        fs::remove_all(trash());
        if (ended) break;
      }
    }
    std::cout << "[ kill ] Empty Trash (" << program.label << "): " << kills << " kills, " << faults.size()
              << " faults\n";
    EXPECT_GT(kills, 0) << "no run was ended by a kill: this proves nothing";
    EXPECT_EQ(faults, std::vector<std::string>{});
  }
}

TEST_F(ActKill, ARemovalKilledAnywhereLeavesNothingOfOursForTheNextStart) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace (which ends the driver at a call) is missing";
  sweep({"a file removed", [&] { return file_b(); }, "delete_permanent", false, false});
  sweep({"a folder removed", [&] { return folder_b(); }, "delete_permanent", true, false});
  sweep({"an item of the Trash removed",
         [&] {
           const std::string original = (home() / "fx/b").string();
           return add_item("b", "B", &original);
         },
         "delete_permanent", false, false});
}

TEST_F(ActKill, AMoveToTheTrashKilledAnywhereLeavesNoGhostRowForTheNextStart) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace (which ends the driver at a call) is missing";
  sweep({"a file to the Trash", [&] { return file_b(); }, "delete_path", false, true});
  sweep({"a folder to the Trash", [&] { return folder_b(); }, "delete_path", true, true});
}

}  // namespace
