// A settings file caught half written never lowers protection: another
// program (an editor that writes in place) may truncate and refill the file
// at any moment, and a read between the two sees no settings at all. Deletes
// keep the protections of the last good read, and a save that lands while
// the file is being written never sets the user's whole file aside.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "cmds/race_support.h"
#include "engines/acts/entries.h"
#include "sessions/settings_store.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::slurp;

// Tries per run; VT_SETTINGS_RACE_TRIES raises it for a longer run by hand.
int race_tries() {
  const char* env = std::getenv("VT_SETTINGS_RACE_TRIES");
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : 200;
}

// Rewrites `file` in place for as long as it lives, as an editor that does
// not replace the file does: truncated, then filled in two writes, over and
// over.
class InPlaceWriter {
 public:
  InPlaceWriter(fs::path file, std::string text)
      : thread_([this, file = std::move(file), text = std::move(text)] {
          const std::size_t half = text.size() / 2;
          while (!stop_.load()) {
            const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0) continue;
            bool whole = ::write(fd, text.data(), half) == static_cast<ssize_t>(half);
            ::sched_yield();
            whole = whole && ::write(fd, text.data() + half, text.size() - half) ==
                                 static_cast<ssize_t>(text.size() - half);
            ::close(fd);
            if (whole) rewrites_.fetch_add(1);
            // Whole for a moment between rewrites, as between an editor's
            // saves: a read that waits a little finds it whole again.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~InPlaceWriter() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  long rewrites() const { return rewrites_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> rewrites_{0};
  std::thread thread_;
};

// Reads the file as a third party until it has met it half written a few
// times: the race the test is about happens in the run. It stops then, to
// leave the processors to the driver.
class TornReadCounter {
 public:
  explicit TornReadCounter(fs::path file)
      : thread_([this, file = std::move(file)] {
          constexpr long kEnough = 20;
          while (!stop_.load() && torn_.load() < kEnough)
            if (json::parse(slurp(file), nullptr, false).is_discarded()) torn_.fetch_add(1);
        }) {}
  ~TornReadCounter() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  long torn() const { return torn_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<long> torn_{0};
  std::thread thread_;
};

void race_rewrites(const fs::path& program);

TEST(SettingsTornReads, NoProtectedFileIsDeletedWhileTheFileIsRewrittenInPlace) {
  for (const auto& build : racetest::race_drivers()) {
    SCOPED_TRACE(build.label);
    race_rewrites(build.program);
  }
}

void race_rewrites(const fs::path& program) {
  const int tries = race_tries();
  filetests::Sandbox box;
  const fs::path keep = box.home / "keep";
  fs::create_directories(keep);
  for (int i = 0; i < tries; ++i) std::ofstream(keep / ("f" + std::to_string(i))) << i;
  const fs::path file = box.config / "vantorel/settings.json";
  fs::create_directories(file.parent_path());
  const std::string text =
      settings::written_form(json{{"protectedFolders", {keep.string()}}, {"theme", "dark"}, {"language", "de"}});
  std::ofstream(file) << text;

  testsupport::DriverSession driver({.config_home = box.config, .env = box.env(), .wrapper = {}, .driver = program});
  ASSERT_EQ(driver.call("load_settings").reply.at("data").at("theme"), "dark");
  InPlaceWriter writer(file, text);
  TornReadCounter counter(file);
  int refused = 0;
  for (int i = 0; i < tries; ++i) {
    const std::string path = (keep / ("f" + std::to_string(i))).string();
    const auto answer = driver.call(i % 2 ? "delete_path" : "delete_permanent", {{"path", path}});
    if (answer.reply.value("success", true) == false) ++refused;
    // A save now and then lands while the file is half written.
    if (i % 25 == 0) (void)driver.call("save_settings", {{"settings", {{"saved", i}}}});
  }
  counter.stop();
  writer.stop();
  EXPECT_GT(counter.torn(), 0) << "the file was never seen half written: no race";
  EXPECT_GT(writer.rewrites(), tries);
  int deleted = 0;
  for (int i = 0; i < tries; ++i) deleted += fs::exists(keep / ("f" + std::to_string(i))) ? 0 : 1;
  EXPECT_EQ(deleted, 0) << "of " << tries << " protected files";
  EXPECT_EQ(refused, tries);
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".corrupt"), std::string::npos)
        << "the user's file was set aside: " << entry.path();
}

// A driver that starts while another program holds the file half written
// has no good read to fall back on: it must not judge a delete by {}. The
// file is held torn for kTornHold around each start, then written whole; a
// delete asked at once either waits for the whole file or is refused, and
// no protected file goes.
TEST(SettingsTornReads, ADriverStartedWhileTheFileIsTornDeletesNoProtectedFile) {
  constexpr int kStarts = 20;
  constexpr auto kTornHold = std::chrono::milliseconds(400);
  for (const auto& build : racetest::race_drivers()) {
    SCOPED_TRACE(build.label);
    filetests::Sandbox box;
    const fs::path keep = box.home / "keep";
    fs::create_directories(keep);
    const fs::path file = box.config / "vantorel/settings.json";
    fs::create_directories(file.parent_path());
    const std::string text = settings::written_form(json{{"protectedFolders", {keep.string()}}, {"theme", "dark"}});
    int deleted = 0;
    for (int i = 0; i < kStarts; ++i) {
      const fs::path victim = keep / ("f" + std::to_string(i));
      std::ofstream(victim) << i;
      // In place, as an editor writes: truncated, then the first half only.
      std::ofstream(file, std::ios::trunc) << text.substr(0, text.size() / 2);
      std::thread whole([&] {
        std::this_thread::sleep_for(kTornHold);
        std::ofstream(file, std::ios::trunc) << text;
      });
      {
        testsupport::DriverSession driver({.config_home = box.config, .env = box.env(), .wrapper = {}, .driver = build.program});
        const auto answer = driver.call(i % 2 ? "delete_path" : "delete_permanent", {{"path", victim.string()}});
        EXPECT_FALSE(answer.reply.value("success", true)) << "start " << i << ": " << answer.raw;
      }
      whole.join();
      deleted += fs::exists(victim) ? 0 : 1;
    }
    EXPECT_EQ(deleted, 0) << "of " << kStarts << " protected files";
  }
}

// A file that turns corrupt while the program runs (a hand edit that broke
// it) keeps what was read last for its readers; a save made on the way
// leaves it where it is, and Preferences' save, which sets it aside, starts
// from that read, not from nothing.
TEST(SettingsTornReads, AFileThatTurnsCorruptKeepsTheLastGoodRead) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "vantorel/settings.json";
  const json good{{"protectedFolders", {"/keep"}}, {"theme", "dark"}};
  dir.write("vantorel/settings.json", settings::written_form(good));
  sessions::SettingsSession session(file);
  ASSERT_EQ(*session.value(), good);
  const std::string broken = "{\"protectedFolders\": [\"/keep\"], \"theme\": ";
  testsupport::write_rested(file, broken);
  EXPECT_EQ(*session.value(), good) << "a file that cannot be read changes nothing";
  EXPECT_TRUE(entries::protected_refusal("/keep/a", settings::protected_folders(session)).has_value());
  EXPECT_FALSE(settings::write_settings(session, json{{"language", "de"}}).has_value());
  EXPECT_EQ(slurp(file), broken);
  ASSERT_TRUE(settings::write_settings(session, json{{"language", "de"}}, json(), true).has_value());
  EXPECT_EQ(slurp(file.parent_path() / "settings.json.corrupt"), broken);
  EXPECT_EQ(settings::read_file(file), (json{{"language", "de"}, {"protectedFolders", {"/keep"}}, {"theme", "dark"}}));
}

}  // namespace
