// The browser cleaner's commands through the headless driver, on a fake
// home, with exact reply bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engines/browser/browser_icon.h"
#include "engines/fileops/png.h"
#include "support/driver_pipe.h"
#include "support/temp_dir.h"
#include "platform/base64.h"

namespace {

namespace fs = std::filesystem;

// A fake home: HOME, XDG_CACHE_HOME and an empty PATH point into a temporary
// folder for the life of the object; the driver's config folder is <tmp>/config.
// The driver answers asynchronous calls as they finish; order the lines by id.
std::vector<std::string> by_id(std::vector<std::string> lines) {
  // Each comparison parses both lines, and `at` throws when a line has no `id`, so this fits runs
  // whose output is replies alone. Ids compare as JSON values: the number 10 sorts after 9, which
  // comparing the raw text would reverse.
  std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return nlohmann::json::parse(a).at("id") < nlohmann::json::parse(b).at("id");
  });
  return lines;
}

// The member order matters: `tmp` has to be built first, since the three variables take their
// values from its path. Destruction runs in reverse, so the variables go before the folder they
// point into.
struct FakeHomeEnv {
  testsupport::TempDir tmp;
  testsupport::ScopedEnv home{"HOME", (tmp.path() / "home").string()};
  testsupport::ScopedEnv cache{"XDG_CACHE_HOME", (tmp.path() / "cache").string()};
  // No test here creates this folder, so no browser program can be found through PATH; the listing
  // test therefore expects `"exe":null`.
  testsupport::ScopedEnv path{"PATH", (tmp.path() / "bin").string()};
  // Serves twice: it is the config folder handed to the driver and the place where the tests lay
  // out the Chrome and Chromium profiles.
  fs::path config() const { return tmp.path() / "config"; }
  std::string at(const std::string& rel) const { return (tmp.path() / rel).string(); }
  // `symlink_status` looks at the entry itself without following it, so a link whose target is
  // gone still counts as existing.
  bool exists(const std::string& rel) const { return fs::exists(fs::symlink_status(tmp.path() / rel)); }
};

// Arguments of the wrong shape are answered with `reject`, while a well-formed call that fails
// gets a `reply` with `success` false. The five calls cover a missing key (ids 1, 3 and 5), a
// string where a boolean belongs (2) and a number given as the profile (4).
TEST(BrowserDriver, RejectsIllTypedArguments) {
  FakeHomeEnv env;
  auto run = testsupport::run_driver(
      {R"({"id":1,"cmd":"clean_browser","args":{"cookies":true,"cache":true}})",
       R"({"id":2,"cmd":"clean_browser","args":{"name":"Firefox","cookies":"yes","cache":true}})",
       R"({"id":3,"cmd":"clean_browser","args":{"name":"Firefox","cookies":true}})",
       R"({"id":4,"cmd":"clean_browser","args":{"name":"Firefox","cookies":true,"cache":false,"profile":5}})",
       R"({"id":5,"cmd":"get_browser_icon","args":{}})"},
      env.config());
  run.lines = by_id(run.lines);
  // Stops the test here on a wrong count, as the checks below index the lines directly.
  ASSERT_EQ(run.lines.size(), 5u);
  EXPECT_EQ(run.lines[0],
            R"({"id":1,"reject":"invalid args `name` for command `clean_browser`: command clean_browser missing required key name"})");
  // For these three only the start is compared, up to the key and command at fault; the rest of
  // the message may change freely.
  EXPECT_TRUE(run.lines[1].starts_with(R"({"id":2,"reject":"invalid args `cookies` for command `clean_browser`)")) << run.lines[1];
  EXPECT_TRUE(run.lines[2].starts_with(R"({"id":3,"reject":"invalid args `cache` for command `clean_browser`)")) << run.lines[2];
  EXPECT_TRUE(run.lines[3].starts_with(R"({"id":4,"reject":"invalid args `profile` for command `clean_browser`)")) << run.lines[3];
  EXPECT_EQ(run.lines[4],
            R"({"id":5,"reject":"invalid args `exe` for command `get_browser_icon`: command get_browser_icon missing required key exe"})");
}

TEST(BrowserDriver, ListsAndCleansAFakeHome) {
  FakeHomeEnv env;
  // The three files have different sizes, 10, 30 and 7 bytes, so each figure in the replies can be
  // traced to a single file.
  env.tmp.write("config/google-chrome/Default/Network/Cookies", std::string(10, 'c'));
  env.tmp.write("cache/google-chrome/Profile 1/Cache/f", std::string(30, 'x'));
  // `IsRelative=1` makes `Path=p` count from the folder of profiles.ini, which leads to the
  // cookies file written next.
  env.tmp.write("home/.mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p\n");
  env.tmp.write("home/.mozilla/firefox/p/cookies.sqlite", std::string(7, 's'));
  // The listing gets a driver run of its own, finished before the cleaning starts. Calls within
  // one run may finish in any order, so a shared run could list the cache after it was removed.
  auto list = testsupport::run_driver({R"({"id":1,"cmd":"list_browser_data"})"}, env.config());
  auto run = testsupport::run_driver(
      {R"({"id":2,"cmd":"clean_browser","args":{"name":"google chrome","cookies":true,"cache":true}})",
       R"({"id":3,"cmd":"clean_browser","args":{"name":"Google Chrome","cookies":false,"cache":true,"profile":null}})"},
      env.config());
  run.lines = by_id(run.lines);
  ASSERT_EQ(list.lines.size(), 1u);
  ASSERT_EQ(run.lines.size(), 2u);
  const std::string chrome_config = env.at("config/google-chrome");
  const std::string chrome_cache = env.at("cache/google-chrome");
  // Chrome's total is 10 + 30 = 40. "Profile 1" exists only below the cache folder, so its cache
  // is counted while `profiles` names just "Default".
  EXPECT_EQ(list.lines[0],
            R"({"id":1,"reply":{"success":true,"data":[)"
            R"({"cache_paths":[")" + chrome_cache + R"(/Profile 1/Cache"],"cache_size":30,"cookie_paths":[")" +
                chrome_config + R"(/Default/Network/Cookies"],"cookie_size":10,"exe":null,"kind":"chrome",)"
            R"("name":"Google Chrome","profile_names":["Default"],"profiles":["Default"],"running":false,"total_size":40},)"
            R"({"cache_paths":[],"cache_size":0,"cookie_paths":[")" + env.at("home/.mozilla/firefox/p/cookies.sqlite") +
                R"("],"cookie_size":7,"exe":null,"kind":"firefox","name":"Firefox","profile_names":["p"],"profiles":["p"],"running":false,"total_size":7}]}})");
  // The name is matched with its case, so "google chrome" finds nothing and call 2 cannot disturb
  // the 30 bytes that call 3 frees.
  EXPECT_EQ(run.lines[0], R"({"id":2,"reply":{"success":false,"error":"Browser not found: google chrome"}})");
  // A null profile is accepted and narrows nothing: the cache of "Profile 1" is cleaned. The 10
  // bytes of cookies are not in `freed`, as `cookies` is false.
  EXPECT_EQ(run.lines[1], R"({"id":3,"reply":{"success":true,"data":{"freed":30,"name":"Google Chrome"}}})");
  EXPECT_FALSE(env.exists("cache/google-chrome/Profile 1/Cache"));
  EXPECT_TRUE(env.exists("config/google-chrome/Default/Network/Cookies"));
}

TEST(BrowserDriver, ARunningBrowserIsRefused) {
  FakeHomeEnv env;
  env.tmp.write("config/google-chrome/Default/Cookies", "c");
  // The lock is a link whose target text ends in a process id. `/proc/self` read here gives the
  // test's own id, and this process outlives the driver run, so the lock counts as held.
  fs::create_symlink("host-" + fs::read_symlink("/proc/self").string(), env.tmp.path() / "config/google-chrome/SingletonLock");
  auto run = testsupport::run_driver(
      {R"({"id":1,"cmd":"clean_browser","args":{"name":"Google Chrome","cookies":true,"cache":true}})"}, env.config());
  ASSERT_EQ(run.lines.size(), 1u);
  EXPECT_EQ(run.lines[0],
            R"({"id":1,"reply":{"success":false,"error":"Google Chrome is running. Close it and try again."}})");
  // The refusal must come before any deletion, even though both kinds of data were asked for.
  EXPECT_TRUE(env.exists("config/google-chrome/Default/Cookies"));
}

// The listing says which browsers hold their profile lock, so the panel can
// flag them before the user tries; a lock of a gone process is stale.
TEST(BrowserDriver, TheListingFlagsARunningBrowser) {
  FakeHomeEnv env;
  env.tmp.write("config/google-chrome/Default/Cookies", "cc");
  env.tmp.write("config/chromium/Default/Cookies", "c");
  fs::create_symlink("host-" + fs::read_symlink("/proc/self").string(), env.tmp.path() / "config/google-chrome/SingletonLock");
  // Linux process ids stay far below 999999999, so no live process can match this lock.
  fs::create_symlink("host-999999999", env.tmp.path() / "config/chromium/SingletonLock");
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"list_browser_data"})"}, env.config());
  ASSERT_EQ(run.lines.size(), 1u);
  // Rows are read by position, so Chrome, with 2 bytes of cookies, has to be listed before
  // Chromium, with 1.
  const auto rows = nlohmann::json::parse(run.lines[0]).at("reply").at("data");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("name"), "Google Chrome");
  EXPECT_EQ(rows[0].at("running"), true);
  EXPECT_EQ(rows[1].at("name"), "Chromium");
  EXPECT_EQ(rows[1].at("running"), false);
}

TEST(BrowserDriver, IconsComeFromTheCacheBesideTheSettings) {
  FakeHomeEnv env;
  // The cache file is named by the same function the driver's cache uses, and its text ends in
  // `\r\n` to show that the line ending is cut from the reply.
  env.tmp.write("config/vantorel/browser-icons/" + browser::icon_cache_name("/opt/x/browser"),
                "data:image/png;base64,QUJD\r\n");
  // An empty `exe` passes the argument check, unlike a missing one, and fails later with an
  // ordinary error reply.
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"get_browser_icon","args":{"exe":"/opt/x/browser"}})",
                                      R"({"id":2,"cmd":"get_browser_icon","args":{"exe":""}})"},
                                     env.config());
  run.lines = by_id(run.lines);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], R"({"id":1,"reply":{"success":true,"data":"data:image/png;base64,QUJD"}})");
  EXPECT_EQ(run.lines[1], R"({"id":2,"reply":{"success":false,"error":"Could not extract browser icon"}})");
}

TEST(BrowserDriver, AMissDrawsTheIconOfTheProgramsDesktopEntry) {
  FakeHomeEnv env;
  // `FakeHomeEnv` leaves this variable alone, so it is set here to make the driver look for
  // desktop entries inside the temporary folder.
  testsupport::ScopedEnv data("XDG_DATA_HOME", env.at("data"));
  std::vector<std::uint8_t> pixels(fileops::kIconBytes);
  // Every fourth byte is the alpha value, kept at 255 so the picture is opaque. The others vary as
  // `i * 7` cut to a byte: 0, 7 and 14 for the first pixel, 28 for the start of the second.
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : i * 7);
  const auto png = fileops::png_from_rgba(pixels);
  env.tmp.write("icons/fake.png", std::string(png.begin(), png.end()));
  // `Exec` carries an argument after the program, so the entry must be matched on the path alone.
  // `Icon` is an absolute path and needs no icon theme.
  env.tmp.write("data/applications/fake-browser.desktop",
                "[Desktop Entry]\nType=Application\nExec=" + env.at("bin/fake-browser") + " %U\nIcon=" +
                    env.at("icons/fake.png") + "\n");
  const std::string exe = env.at("bin/fake-browser");
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"get_browser_icon","args":{"exe":")" + exe + R"("}})"},
                                     env.config());
  ASSERT_EQ(run.lines.size(), 1u);
  const std::string url = "data:image/png;base64," + platform::base64_encode(png);
  EXPECT_EQ(run.lines[0], R"({"id":1,"reply":{"success":true,"data":")" + url + R"("}})");
  std::ifstream cached(env.config() / "vantorel/browser-icons" / browser::icon_cache_name(exe));
  std::string text;
  // `getline` drops the `\n` but would keep a `\r`, which would fail the comparison. If the miss
  // stored no file, `text` stays empty and fails it too.
  std::getline(cached, text);
  EXPECT_EQ(text, url);
}

}  // namespace
