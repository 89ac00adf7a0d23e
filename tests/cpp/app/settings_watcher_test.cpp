// The page hears when the settings file changed under the window: a hand
// edit in place, a replacement by rename, another process's save merged
// into one of ours. What the window itself saved is no news to it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/settings_watcher.h"
#include "platform/files.h"
#include "sessions/settings_store.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct Watched {
  testsupport::TempDir dir;
  fs::path file = dir.write("vantorel/settings.json", R"({"scan_timeout_secs": 45})");
  testsupport::RecordingHost host;
  sessions::SettingsSession session{file};
  std::shared_ptr<app::EventGate> gate = std::make_shared<app::EventGate>(&host);
  std::unique_ptr<app::SettingsWatcher> watcher = std::make_unique<app::SettingsWatcher>(session, gate);

  ~Watched() {
    watcher.reset();
    gate->revoke();
  }
  std::size_t told() {
    std::lock_guard hold(host.mutex);
    std::size_t n = 0;
    for (const auto& [name, payload] : host.events) n += name == app::kSettingsChangedEvent ? 1 : 0;
    return n;
  }
};

TEST(SettingsWatcher, AChangeUnderTheWindowIsToldAndReadAgain) {
  struct Case {
    std::string label;
    void (*change)(const fs::path& file);
  };
  const Case cases[] = {
      {"a hand edit in place",
       [](const fs::path& file) {
         std::ofstream(file, std::ios::in | std::ios::out | std::ios::trunc) << R"({"scan_timeout_secs": 7})";
       }},
      {"a replacement by rename",
       [](const fs::path& file) {
         std::ofstream(file.string() + ".new") << R"({"scan_timeout_secs": 7})";
         fs::rename(file.string() + ".new", file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Watched w;
    c.change(w.file);
    const auto told = w.host.wait_for(std::string(app::kSettingsChangedEvent));
    ASSERT_TRUE(told.has_value()) << "never told";
    EXPECT_EQ(*told, (json{{"stamp", 1}}));
    EXPECT_EQ(w.session.value()->at("scan_timeout_secs"), 7);
  }
}

// Our own save is no change to tell: the first change told, after it, is
// the hand edit's (stamp 1). A save that merged in what another process saved
// meanwhile tells it, once.
TEST(SettingsWatcher, OurOwnSaveIsToldOnlyWithWhatOthersSavedMeanwhile) {
  {
    Watched w;
    ASSERT_TRUE(settings::write_settings(w.session, json{{"theme", "dark"}}).has_value());
    json edited = settings::read_file(w.file);
    edited["language"] = "de";
    std::ofstream(w.file, std::ios::in | std::ios::out | std::ios::trunc) << edited.dump();
    const auto told = w.host.wait_for(std::string(app::kSettingsChangedEvent));
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(*told, (json{{"stamp", 1}})) << "our own save was told as a change";
  }
  testsupport::TempDir dir;
  const fs::path file = dir.write("vantorel/settings.json", R"({"theme": "dark"})");
  sessions::SettingsSession session(file);
  std::atomic<int> told{0};
  session.on_change([&told](std::uint64_t) { ++told; });
  {
    // Another process saves under the lock, as every writer of ours does.
    auto lock = platform::FileLock::acquire(file.parent_path() / "settings.json.lock", settings::kLockWait);
    ASSERT_TRUE(lock.has_value());
    ASSERT_TRUE(platform::replace_file_unique(file, settings::written_form(json{{"language", "de"}, {"theme", "dark"}})));
  }
  ASSERT_TRUE(settings::write_settings(session, json{{"accent_color", "#123456"}}).has_value());
  EXPECT_EQ(told.load(), 1);
  EXPECT_EQ(*session.value(), (json{{"accent_color", "#123456"}, {"language", "de"}, {"theme", "dark"}}));
  EXPECT_EQ(told.load(), 1) << "told once";
  session.on_change({});
}

// However many saves of ours come in a row, none is told: the first change
// told after them is the hand edit's.
TEST(SettingsWatcher, TenSavesOfOursTellNothing) {
  Watched w;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(settings::write_settings(w.session, json{{"own_save", i}}).has_value());
  json edited = settings::read_file(w.file);
  edited["by_hand"] = true;
  std::ofstream(w.file, std::ios::in | std::ios::out | std::ios::trunc) << edited.dump();
  const auto told = w.host.wait_for(std::string(app::kSettingsChangedEvent));
  ASSERT_TRUE(told.has_value());
  EXPECT_EQ(*told, (json{{"stamp", 1}})) << "a save of ours was told as a change";
  EXPECT_EQ(w.told(), 1u);
}

// A settings.json that is a link to a file elsewhere (kept with the user's
// other settings, say) is watched where the file lives too: an edit of the
// target in place, a replacement of the target by a rename beside it, and
// an edit through the link are each told, as a plain file's are. A link
// pointed elsewhere is followed from then on.
TEST(SettingsWatcher, EditsOfALinkedSettingsFilesTargetAreTold) {
  struct Case {
    std::string label;
    void (*change)(const fs::path& link, const fs::path& target);
  };
  const Case cases[] = {
      {"the target edited in place",
       [](const fs::path&, const fs::path& target) {
         std::ofstream(target, std::ios::in | std::ios::out | std::ios::trunc) << R"({"scan_timeout_secs": 7})";
       }},
      {"the target replaced by a rename beside it",
       [](const fs::path&, const fs::path& target) {
         std::ofstream(target.string() + ".new") << R"({"scan_timeout_secs": 7})";
         fs::rename(target.string() + ".new", target);
       }},
      {"an edit through the link",
       [](const fs::path& link, const fs::path&) {
         std::ofstream(link, std::ios::in | std::ios::out | std::ios::trunc) << R"({"scan_timeout_secs": 7})";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir dir;
    const fs::path target = dir.write("elsewhere/settings.json", R"({"scan_timeout_secs": 45})");
    const fs::path link = dir.path() / "vantorel/settings.json";
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
    testsupport::RecordingHost host;
    sessions::SettingsSession session(link);
    auto gate = std::make_shared<app::EventGate>(&host);
    {
      app::SettingsWatcher watcher(session, gate);
      c.change(link, target);
      const auto told = host.wait_for(std::string(app::kSettingsChangedEvent));
      ASSERT_TRUE(told.has_value()) << "never told";
      EXPECT_EQ(*told, (json{{"stamp", 1}}));
      EXPECT_EQ(session.value()->at("scan_timeout_secs"), 7);
      EXPECT_TRUE(fs::is_symlink(link));

      // Pointed at another file in a third folder: that file is followed.
      const fs::path other = dir.write("third/settings.json", R"({"scan_timeout_secs": 8})");
      fs::create_symlink(other, link.string() + ".new");
      fs::rename(link.string() + ".new", link);
      ASSERT_TRUE(host.wait_for(std::string(app::kSettingsChangedEvent), 1).has_value()) << "the new link not told";
      std::ofstream(other, std::ios::in | std::ios::out | std::ios::trunc) << R"({"scan_timeout_secs": 9})";
      const auto again = host.wait_for(std::string(app::kSettingsChangedEvent), 2);
      ASSERT_TRUE(again.has_value()) << "an edit of the new target never told";
      EXPECT_EQ(*again, (json{{"stamp", 3}}));
      EXPECT_EQ(session.value()->at("scan_timeout_secs"), 9);
    }
    gate->revoke();
  }
}

}  // namespace
