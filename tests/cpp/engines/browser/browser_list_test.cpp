/*
 * Checks the read-only side of the browser data code: the table of known browsers, the paths
 * derived from it, the reading of Firefox's profiles.ini, and the scan that measures what exists.
 * Places and a table row give candidate items, and the scan turns these into rows with sizes,
 * paths and profiles. The tests lay out small files of distinct sizes in a FakeHome, so a wrong
 * total shows which item was missed or wrongly counted.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engines/browser/browser_data.h"
#include "engines/browser/browser_fixture.h"
#include "engines/browser/browser_table.h"

namespace browser_test {
namespace {

using browser::BrowserData;

// The pointer leads into the given vector, so it is good only while that vector lives unchanged.
// It is null when no row has the name, which callers must check before use.
const BrowserData* row_named(const std::vector<BrowserData>& rows, const std::string& name) {
  auto it = std::find_if(rows.begin(), rows.end(), [&](const BrowserData& r) { return r.name == name; });
  return it == rows.end() ? nullptr : &*it;
}

TEST(BrowserTable, KeepsTheTwentyOneRowsInOrder) {
  auto rows = browser::known_browsers();
  // The position in the table is more than a matter of display: the scan uses it to order browsers
  // with equal totals.
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows[0].name, "Google Chrome");
  EXPECT_EQ(rows[2].kind, "safari");
  EXPECT_EQ(rows[14].name, "Opera");
  EXPECT_EQ(rows[14].kind, "opera");
  EXPECT_EQ(rows[16].name, "Firefox");
  EXPECT_EQ(rows[20].kind, "ie");
  EXPECT_EQ(browser::find_known_browser("google chrome"), nullptr);
  // Comparing addresses works only because rows refers to the same table that the lookup searches;
  // a copied table would fail here.
  EXPECT_EQ(browser::find_known_browser("Pale Moon"), &rows[18]);
}

TEST(BrowserTable, ChromiumProfileFoldersAreTheFourNamesOnly) {
  FakeHome home;
  home.file("config/google-chrome/Profile 2/Network/Cookies", 10);
  home.file("config/google-chrome/Profile 2/GPUCache/data_0", 5);
  home.file("cache/google-chrome/Profile 2/Cache/f", 7);
  // This folder is not among the four names, so its 100 bytes must not show up in any size below.
  home.file("config/google-chrome/Profile 4/Cookies", 100);
  auto paths = browser::browser_data_paths(*browser::find_known_browser("Google Chrome"), home.places());
  EXPECT_EQ(paths.profiles, std::vector<std::string>{"Profile 2"});
  // Candidates are built for all four folder names, present or not: two cookie files each make 8,
  // and four cache folders each make 16. Only the profiles list is limited to what exists.
  EXPECT_EQ(paths.cookie_items.size(), 8u);
  EXPECT_EQ(paths.cache_items.size(), 16u);
  // Default comes first in the candidates although this home has no such folder. Its first cache
  // item lies below the cache place and its fourth below the config place.
  EXPECT_EQ(paths.cache_items[0].path(), home.path("cache/google-chrome/Default/Cache"));
  EXPECT_EQ(paths.cache_items[3].path(), home.path("config/google-chrome/Default/Service Worker/CacheStorage"));

  auto rows = browser::scan_browser_data(home.places());
  const BrowserData* chrome = row_named(rows, "Google Chrome");
  ASSERT_NE(chrome, nullptr);
  EXPECT_EQ(chrome->kind, "chrome");
  EXPECT_EQ(chrome->cookie_size, 10u);
  // The 7 bytes in the cache folder and the 5 in GPUCache add up to 12; with the 10 of cookies the
  // total is 22.
  EXPECT_EQ(chrome->cache_size, 12u);
  EXPECT_EQ(chrome->total_size, 22u);
  EXPECT_EQ(chrome->cookie_paths, std::vector<std::string>{home.path("config/google-chrome/Profile 2/Network/Cookies")});
  EXPECT_EQ(chrome->cache_paths, (std::vector<std::string>{home.path("cache/google-chrome/Profile 2/Cache"),
                                                           home.path("config/google-chrome/Profile 2/GPUCache")}));
  EXPECT_EQ(chrome->profiles, std::vector<std::string>{"Profile 2"});
}

TEST(BrowserTable, FirefoxProfilesComeFromRelativeIniEntries) {
  FakeHome home;
  // Only two entries are usable. Profile2 is not relative, Profile3 climbs out of the folder, and
  // the Install section is not a profile. Profile1 stands before Profile0 to show that file order
  // counts, not the number, and the \r\n line ends must not become part of the values.
  home.text("home/.mozilla/firefox/profiles.ini",
            "[General]\nStartWithLastProfile=1\n\n"
            "[Profile1]\nName=work\nIsRelative=1\nPath=b2.work\n\n"
            "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=a1.default\r\nDefault=1\r\n\n"
            "[Profile2]\nIsRelative=0\nPath=" + home.path("outside") + "\n\n"
            "[Profile3]\nIsRelative=1\nPath=../x\n\n"
            "[Install4F96D1932A9F858E]\nDefault=c3.other\n");
  home.file("home/.mozilla/firefox/a1.default/cookies.sqlite", 64);
  home.dir("home/.mozilla/firefox/b2.work");
  // This folder and the two cookie files below belong to no accepted profile, so none of their
  // bytes may be counted.
  home.file("home/.mozilla/firefox/Crash Reports/events/1", 5);
  home.file("home/.mozilla/x/cookies.sqlite", 9);
  home.file("outside/cookies.sqlite", 9);
  home.file("cache/mozilla/firefox/b2.work/cache2/entries/E1", 100);
  auto paths = browser::browser_data_paths(*browser::find_known_browser("Firefox"), home.places());
  EXPECT_EQ(paths.profiles, (std::vector<std::string>{"b2.work", "a1.default"}));
  // Shown by the names the user gave them, sent back by their folders.
  EXPECT_EQ(paths.profile_names, (std::vector<std::string>{"work", "default"}));
  // b2.work has no cookies.sqlite and so adds no cookie item. Cache items are listed without such
  // a check: two folders for each of two profiles make 4, though only one of them exists.
  ASSERT_EQ(paths.cookie_items.size(), 1u);
  EXPECT_EQ(paths.cookie_items[0].path(), home.path("home/.mozilla/firefox/a1.default/cookies.sqlite"));
  EXPECT_EQ(paths.cookie_items[0].profile, "a1.default");
  ASSERT_EQ(paths.cache_items.size(), 4u);
  EXPECT_EQ(paths.cache_items[0].path(), home.path("cache/mozilla/firefox/b2.work/cache2"));
  EXPECT_EQ(paths.cache_items[1].path(), home.path("cache/mozilla/firefox/b2.work/startupCache"));

  auto rows = browser::scan_browser_data(home.places());
  const BrowserData* firefox = row_named(rows, "Firefox");
  ASSERT_NE(firefox, nullptr);
  EXPECT_EQ(firefox->profile_names, (std::vector<std::string>{"work", "default"}));
  EXPECT_EQ(firefox->cookie_size, 64u);
  EXPECT_EQ(firefox->cache_size, 100u);
}

TEST(BrowserTable, IniPathsThatLeaveTheFolderAreRefused) {
  struct Case {
    std::string ini;
    std::vector<std::string> profiles;
  };
  // The order of Path and IsRelative within a section does not matter, and a path given twice is
  // kept once. Any step through "." or ".." refuses the entry, as do an absolute or an empty path.
  const Case cases[] = {
      {"[Profile0]\nIsRelative=1\nPath=p.default\n", {"p.default"}},
      {"[Profile0]\nPath=Profiles/p.default\nIsRelative=1\n", {"Profiles/p.default"}},
      {"[Profile0]\nIsRelative=1\nPath=a/../../b\n", {}},
      {"[Profile0]\nIsRelative=1\nPath=./p\n", {}},
      {"[Profile0]\nIsRelative=1\nPath=/abs\n", {}},
      {"[Profile0]\nIsRelative=1\nPath=\n", {}},
      {"[Profile0]\nIsRelative=0\nPath=p\n", {}},
      {"[General]\nIsRelative=1\nPath=p\n", {}},
      {"[Profile0]\nIsRelative=1\nPath=p\n[Profile1]\nIsRelative=1\nPath=p\n", {"p"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    std::vector<std::string> paths;
    for (const auto& p : browser::ini_profiles(c.ini)) paths.push_back(p.path);
    EXPECT_EQ(paths, c.profiles);
  }
}

// A profile's Name= is what the user calls it; without one, its folder.
TEST(BrowserTable, IniProfilesCarryTheirNames) {
  struct Case {
    std::string ini;
    std::vector<browser::IniProfile> profiles;
  };
  // Each expected pair is the path, then the name. A name of blanks counts as missing, so the path
  // takes its place, and a refused path drops its name as well.
  const Case cases[] = {
      {"[Profile0]\nName=default-release\nIsRelative=1\nPath=abcd1234.default-release\n",
       {{"abcd1234.default-release", "default-release"}}},
      {"[Profile0]\nIsRelative=1\nPath=p.x\n", {{"p.x", "p.x"}}},
      {"[Profile0]\nName=  \nIsRelative=1\nPath=p.x\n", {{"p.x", "p.x"}}},
      {"[Profile0]\nName=Arbeit ü\nIsRelative=1\nPath=Profiles/a\n[Profile1]\nName=b\nIsRelative=1\nPath=../b\n",
       {{"Profiles/a", "Arbeit ü"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    EXPECT_EQ(browser::ini_profiles(c.ini), c.profiles);
  }
}

TEST(BrowserScan, OrdersByTotalThenTableAndLeavesEmptyStoresOut) {
  FakeHome home;
  // Chromium and Edge tie at 5 bytes, so the table decides and Edge comes first. Vivaldi leads
  // with 50 although it has no cookies.
  home.file("config/chromium/Default/Cookies", 5);
  home.file("config/microsoft-edge/Default/Cookies", 5);
  home.file("cache/vivaldi/Default/Cache/big", 50);
  // An empty cookie file and an empty cache folder add up to nothing, so this browser gets no row.
  home.file("config/BraveSoftware/Brave-Browser/Default/Cookies", 0);
  home.dir("cache/BraveSoftware/Brave-Browser/Default/Cache");
  auto rows = browser::scan_browser_data(home.places());
  std::vector<std::string> names;
  for (const auto& r : rows) {
    names.push_back(r.name);
    EXPECT_EQ(r.total_size, r.cookie_size + r.cache_size);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Vivaldi", "Microsoft Edge", "Chromium"}));

  FakeHome empty;
  EXPECT_TRUE(browser::scan_browser_data(empty.places()).empty());
}

TEST(BrowserScan, ExeIsTheFirstProgramFoundOnPath) {
  FakeHome home;
  home.file("config/google-chrome/Default/Cookies", 5);
  home.file("config/microsoft-edge/Default/Cookies", 5);
  const auto fake = home.text("bin/google-chrome", "#!/bin/sh\n");
  // The execute permission is what makes this a program. The Edge file below lacks it, so that row
  // is still listed but has no exe.
  fs::permissions(fake, fs::perms::owner_all);
  home.text("bin/microsoft-edge", "not executable");
  testsupport::ScopedEnv path("PATH", "relative/bin:" + home.path("bin"));
  auto rows = browser::scan_browser_data(home.places());
  // Both browsers hold 5 bytes, so the table order puts Chrome first and the indexes below can be
  // relied on.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].exe, home.path("bin/google-chrome"));
  EXPECT_EQ(rows[1].exe, std::nullopt);
}

TEST(BrowserScan, ItemsBehindALinkAreNotMeasured) {
  FakeHome home;
  home.file("outside/Default/Cookies", 1000);
  home.file("outside/cache-folder/f", 2000);
  // The profile folder itself is a link, so the 1000 bytes behind it are neither counted nor
  // listed.
  home.link("config/google-chrome/Default", home.root() / "outside/Default");
  // These 3 bytes are the only ones measured, and they keep Chrome in the result.
  home.file("config/google-chrome/Profile 1/Cookies", 3);
  home.link("cache/google-chrome/Profile 1/Cache", home.root() / "outside/cache-folder");
  auto rows = browser::scan_browser_data(home.places());
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].cookie_size, 3u);
  EXPECT_EQ(rows[0].cache_size, 0u);
  EXPECT_EQ(rows[0].cookie_paths, std::vector<std::string>{home.path("config/google-chrome/Profile 1/Cookies")});
  // The linked item itself is listed (it goes as the link), with no bytes.
  EXPECT_EQ(rows[0].cache_paths, std::vector<std::string>{home.path("cache/google-chrome/Profile 1/Cache")});
}

TEST(BrowserPlaces, NeedAnAbsoluteHome) {
  FakeHome home;
  testsupport::ScopedEnv h("HOME", home.path("home"));
  testsupport::ScopedEnv c("XDG_CONFIG_HOME", home.path("config"));
  // A relative cache path is ignored and replaced by .cache below the home folder, while the
  // absolute config path is used as given.
  testsupport::ScopedEnv k("XDG_CACHE_HOME", "relative");
  auto places = browser::current_places();
  ASSERT_TRUE(places);
  EXPECT_EQ(places->config, home.path("config"));
  EXPECT_EQ(places->cache, home.path("home") + "/.cache");
  EXPECT_EQ(places->home, home.path("home"));
  // Without an absolute HOME there are no places at all, even though the config variable is still
  // valid.
  testsupport::ScopedEnv relative_home("HOME", "home");
  EXPECT_FALSE(browser::current_places());
}

}  // namespace
}  // namespace browser_test
