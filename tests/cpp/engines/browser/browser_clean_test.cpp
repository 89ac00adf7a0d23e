/*
 * Checks the browser cleaner against real files and symbolic links in a temporary home. Apart from
 * the lock text test, each test lays out stores in a FakeHome, calls clean_browser_data with
 * entries::remove_below as the remover, and compares the returned byte count or error with what is
 * left on disk. Together they pin down which stores may go, that links are not followed, and that
 * a browser in use is refused.
 */
#include <gtest/gtest.h>

#include "engines/browser/browser_data.h"
#include "engines/acts/entries.h"
#include "engines/browser/browser_fixture.h"

namespace browser_test {
namespace {

using browser::CleanRequest;

// Success becomes an empty string, so a call that should have failed shows up as a plain text
// mismatch.
std::string error_of(const std::expected<std::uint64_t, std::string>& r) { return r ? std::string() : r.error(); }

// The order matters: two cookie items, then two cache items, matched by index with the gone flags
// below.
constexpr const char* kDefaultItems[] = {
    "config/google-chrome/Default/Network/Cookies", "config/google-chrome/Default/Cookies",
    "cache/google-chrome/Default/Cache", "config/google-chrome/Default/GPUCache"};
constexpr const char* kProfile1Items[] = {
    "config/google-chrome/Profile 1/Network/Cookies", "config/google-chrome/Profile 1/Cookies",
    "cache/google-chrome/Profile 1/Cache", "config/google-chrome/Profile 1/GPUCache"};

TEST(BrowserClean, RemovesOnlyTheChosenStoresOfTheChosenProfile) {
  struct Case {
    const char* label;
    bool cookies;
    bool cache;
    // None and an empty string both mean every profile; other text has to equal a profile folder's
    // name exactly.
    std::optional<std::string> profile;
    std::uint64_t freed;
    std::vector<bool> gone;  // per item: Default's four, then Profile 1's four
  };
  // Each profile holds 30 bytes of cookies and 70 of cache, so two profiles give 60 for cookies,
  // 140 for cache and 200 for both. A name that matches no profile, path-like ones included, is a
  // success that frees 0 bytes, not an error.
  const Case cases[] = {
      {"cookies only", true, false, std::nullopt, 60, {1, 1, 0, 0, 1, 1, 0, 0}},
      {"cache only", false, true, std::nullopt, 140, {0, 0, 1, 1, 0, 0, 1, 1}},
      {"nothing", false, false, std::nullopt, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"empty profile is every profile", true, true, "", 200, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"Profile 1 leaves Default", true, true, "Profile 1", 100, {0, 0, 0, 0, 1, 1, 1, 1}},
      {"Default cookies", true, false, "Default", 30, {1, 1, 0, 0, 0, 0, 0, 0}},
      {"unknown profile", true, true, "Profile 9", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"part of a profile name", true, true, "Profile", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a path out of the profile", true, true, "../Default", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"a path into the profile", true, true, "Default/Cache", 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Cleaning deletes files, so each case needs a home of its own.
    FakeHome home;
    home.chrome_profile("Default");
    home.chrome_profile("Profile 1");
    auto freed = browser::clean_browser_data({"Google Chrome", c.cookies, c.cache, c.profile}, home.places(), entries::remove_below);
    ASSERT_TRUE(freed) << freed.error();
    EXPECT_EQ(*freed, c.freed);
    // Each case must give eight flags, since the vector index is not range checked. A cache item
    // counts as gone only when its folder itself is removed, not just emptied.
    for (std::size_t i = 0; i < 8; ++i) {
      const char* item = i < 4 ? kDefaultItems[i] : kProfile1Items[i - 4];
      EXPECT_EQ(!home.exists(item), c.gone[i]) << item;
    }
  }
}

TEST(BrowserClean, UnknownBrowsersAndMissingPlacesAreNotFound) {
  FakeHome home;
  home.chrome_profile("Default");
  // Browser names are matched by exact letter case.
  auto lower = browser::clean_browser_data({"google chrome", true, true, std::nullopt}, home.places(), entries::remove_below);
  EXPECT_EQ(error_of(lower), "Browser not found: google chrome");
  // Without places even a known browser gives the not found error, and nothing on disk is touched.
  auto no_home = browser::clean_browser_data({"Google Chrome", true, true, std::nullopt}, std::nullopt, entries::remove_below);
  EXPECT_EQ(error_of(no_home), "Browser not found: Google Chrome");
  EXPECT_TRUE(home.exists(kDefaultItems[0]));
  // A known browser without a place here has nothing to clean.
  EXPECT_EQ(browser::clean_browser_data({"Safari", true, true, std::nullopt}, home.places(), entries::remove_below).value_or(99), 0u);
}

TEST(BrowserClean, NeverFollowsALinkOutOfTheBrowsersFolders) {
  FakeHome home;
  home.file("outside/cache/keep", 500);
  home.file("outside/profile/Cookies", 600);
  home.file("outside/profile/Network/Cookies", 700);
  home.chrome_profile("Default");
  // The fixture made a real Cache folder here, and a symbolic link cannot be created where
  // something already exists.
  fs::remove_all(home.root() / "cache/google-chrome/Default/Cache");
  home.link("cache/google-chrome/Default/Cache", home.root() / "outside/cache");
  // Here the whole profile folder is a link. Its contents are reached only through that link, so
  // the profile is passed over and even the link stays, unlike the linked Cache item above.
  home.link("config/google-chrome/Profile 1", home.root() / "outside/profile");
  auto freed = browser::clean_browser_data({"Google Chrome", true, true, std::nullopt}, home.places(), entries::remove_below);
  ASSERT_TRUE(freed) << freed.error();
  // Default's two cookie files and its GPUCache; the linked Cache goes as the link.
  EXPECT_EQ(*freed, 70u);
  EXPECT_FALSE(home.exists("cache/google-chrome/Default/Cache"));
  EXPECT_TRUE(home.exists("outside/cache/keep"));
  EXPECT_TRUE(home.exists("outside/profile/Cookies"));
  EXPECT_TRUE(home.exists("outside/profile/Network/Cookies"));
  EXPECT_TRUE(home.exists("config/google-chrome/Profile 1"));
}

TEST(BrowserClean, FreedCountsOnlyWhatWent) {
  FakeHome home;
  home.file("cache/google-chrome/Default/Cache/loose", 5);
  const auto locked = home.file("cache/google-chrome/Default/Cache/locked/kept", 30);
  // Deleting an entry needs write permission on the folder that holds it. Without it "kept" cannot
  // be removed, while read and execute rights still let the folder be listed.
  fs::permissions(locked.parent_path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The probe appears only if permissions do not bind this user. Removal would then succeed as
  // well, and the test would show nothing.
  home.file("cache/google-chrome/Default/Cache/locked/probe", 0);
  if (home.exists("cache/google-chrome/Default/Cache/locked/probe"))
    GTEST_SKIP() << "running as root: a folder without write permission does not stop removal";
  // A partial removal is still a success: of the 35 bytes present, only the 5 of "loose" are
  // counted.
  auto freed = browser::clean_browser_data({"Google Chrome", false, true, std::nullopt}, home.places(), entries::remove_below);
  ASSERT_TRUE(freed) << freed.error();
  EXPECT_EQ(*freed, 5u);
  EXPECT_TRUE(home.exists("cache/google-chrome/Default/Cache/locked/kept"));
  EXPECT_FALSE(home.exists("cache/google-chrome/Default/Cache/loose"));
}

TEST(BrowserClean, ARunningBrowserIsLeftAlone) {
  struct Case {
    const char* label;
    std::string browser;
    std::string lock_rel;
    std::string lock_text;
    bool refused;
  };
  // A lock counts only if it names a living process. A stale id or a missing number does not stop
  // the cleaning.
  const Case cases[] = {
      {"chrome, live", "Google Chrome", "config/google-chrome/SingletonLock", "host-" + own_pid(), true},
      {"chrome, stale", "Google Chrome", "config/google-chrome/SingletonLock", "host-" + dead_pid(), false},
      {"chrome, no number", "Google Chrome", "config/google-chrome/SingletonLock", "host-", false},
      {"firefox, live", "Firefox", "home/.mozilla/firefox/p.default/lock", "127.0.1.1:+" + own_pid(), true},
      {"firefox, stale", "Firefox", "home/.mozilla/firefox/p.default/lock", "127.0.1.1:+" + dead_pid(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FakeHome home;
    // Both browsers are laid out in each case, so a refusal can be checked to have left the data
    // of both in place.
    home.chrome_profile("Default");
    home.text("home/.mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p.default\n");
    home.file("home/.mozilla/firefox/p.default/cookies.sqlite", 8);
    // The lock is a symbolic link whose target is a text holding the process id, not a path to a
    // real file, so it has to be read as a link and not opened.
    home.link(c.lock_rel, c.lock_text);
    auto freed = browser::clean_browser_data({c.browser, true, true, std::nullopt}, home.places(), entries::remove_below);
    if (c.refused) {
      EXPECT_EQ(error_of(freed), c.browser + " is running. Close it and try again.");
      EXPECT_TRUE(home.exists(kDefaultItems[0]));
      EXPECT_TRUE(home.exists("home/.mozilla/firefox/p.default/cookies.sqlite"));
    } else {
      ASSERT_TRUE(freed) << freed.error();
      EXPECT_GT(*freed, 0u);
    }
  }
}

TEST(BrowserClean, LockTextsNameTheirProcess) {
  // The id is the number after the last separator, so "my-host-name-77" gives 77. Digits followed
  // by anything else, as in "12x", give no id at all.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"myhost-1234", 1234}, {"my-host-name-77", 77}, {"127.0.0.1:+4321", 4321},
      {"host-", std::nullopt}, {"host-12x", std::nullopt}, {"plain", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, pid] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(browser::lock_pid(text), pid);
  }
}

}  // namespace
}  // namespace browser_test
