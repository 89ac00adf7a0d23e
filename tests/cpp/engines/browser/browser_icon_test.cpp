/*
 * Checks the icon lookup that keeps drawn icons as text files in a cache folder. Each lookup test
 * uses a temporary folder and a FakeDrawer that counts its calls, so the count tells whether an
 * answer came from the cache or was drawn. The cases cover unusable cache content, a drawer
 * without an icon and a folder that cannot be written.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engines/browser/browser_icon.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A drawer that counts its calls and answers a fixed icon, or none.
struct FakeDrawer {
  std::optional<std::string> answer = "data:image/png;base64,QUJD";
  int calls = 0;
  // The returned function points back to this object, so the drawer must outlive it. The answer is
  // read at each call, so a change made after fn() still takes effect.
  browser::IconDrawer fn() {
    return [this](const std::string&) {
      ++calls;
      return answer;
    };
  }
};

TEST(BrowserIcon, CacheNamesHashTheExactBytes) {
  // The expected names are fixed values because files already in a cache are found by them; a
  // changed hash would leave those files unused. An empty path has a name too.
  const std::pair<std::string, std::string> cases[] = {
      {"", "cbf29ce484222325.txt"},
      {"a", "af74d84c8601ec8c.txt"},
      {"/usr/bin/firefox", "20fba6ee4dcda558.txt"},
  };
  for (const auto& [exe, name] : cases) {
    SCOPED_TRACE(exe);
    EXPECT_EQ(browser::icon_cache_name(exe), name);
  }
  EXPECT_NE(browser::icon_cache_name("/usr/bin/Firefox"), browser::icon_cache_name("/usr/bin/firefox"));
  EXPECT_NE(browser::icon_cache_name("\\usr\\bin\\firefox"), browser::icon_cache_name("/usr/bin/firefox"));
}

TEST(BrowserIcon, DrawsOnceThenServesTheCache) {
  testsupport::TempDir tmp;
  // This folder does not exist yet, so the first call has to create it before it can store the
  // icon.
  const fs::path cache = tmp.path() / "vantorel/browser-icons";
  FakeDrawer drawer;
  EXPECT_EQ(browser::browser_icon("/opt/b/browser", cache, drawer.fn()), drawer.answer);
  EXPECT_EQ(read_all(cache / browser::icon_cache_name("/opt/b/browser")), *drawer.answer);
  EXPECT_EQ(browser::browser_icon("/opt/b/browser", cache, drawer.fn()), drawer.answer);
  EXPECT_EQ(drawer.calls, 1);
  // Another letter case is another program and another file.
  browser::browser_icon("/opt/b/Browser", cache, drawer.fn());
  EXPECT_EQ(drawer.calls, 2);
}

TEST(BrowserIcon, CacheFilesAreServedOnlyWhenTheyHoldAnImageUrl) {
  struct Case {
    const char* label;
    std::string content;
    std::optional<std::string> served;  // none: drawn afresh and the file replaced
  };
  // The trailing line end is trimmed from the answer only; the file keeps it. The prefix is
  // matched by letter case, and a byte such as \xff that is not valid UTF-8 spoils the whole file.
  const Case cases[] = {
      {"line end trimmed", "data:image/png;base64,WFla\n", "data:image/png;base64,WFla"},
      {"any image kind", "data:image/x-icon;base64,AA", "data:image/x-icon;base64,AA"},
      {"capital letters", "DATA:IMAGE/PNG;base64,WFla", std::nullopt},
      {"too short", "data:imag", std::nullopt},
      {"other text", "hello", std::nullopt},
      {"not UTF-8", "data:image/png;base64,\xff", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    testsupport::TempDir tmp;
    const fs::path file = tmp.write(browser::icon_cache_name("/usr/bin/firefox"), c.content);
    FakeDrawer drawer;
    auto got = browser::browser_icon("/usr/bin/firefox", tmp.path(), drawer.fn());
    if (c.served) {
      EXPECT_EQ(got, c.served);
      EXPECT_EQ(drawer.calls, 0);
      EXPECT_EQ(read_all(file), c.content);
    } else {
      EXPECT_EQ(got, drawer.answer);
      EXPECT_EQ(read_all(file), *drawer.answer);
    }
  }
}

TEST(BrowserIcon, NoIconLeavesTheCacheAsItWas) {
  testsupport::TempDir tmp;
  // The junk is not served, but with no icon drawn there is nothing to replace it with, so it
  // stays.
  const fs::path file = tmp.write(browser::icon_cache_name(""), "junk");
  FakeDrawer drawer;
  drawer.answer = std::nullopt;
  EXPECT_EQ(browser::browser_icon("", tmp.path(), drawer.fn()), std::nullopt);
  EXPECT_EQ(read_all(file), "junk");
  // The cache folder is not created either when there is nothing to store.
  EXPECT_EQ(browser::browser_icon("/gone", tmp.path() / "new", drawer.fn()), std::nullopt);
  EXPECT_FALSE(fs::exists(tmp.path() / "new"));
}

TEST(BrowserIcon, AnUnwritableCacheStillAnswers) {
  testsupport::TempDir tmp;
  const fs::path cache = tmp.path() / "icons";
  fs::create_directories(cache);
  fs::permissions(cache, fs::perms::owner_read | fs::perms::owner_exec);
  // If the probe can be opened, the permissions do not bind this user and the test would prove
  // nothing.
  if (std::ofstream(cache / "probe")) GTEST_SKIP() << "running as root: a read-only folder can still be written";
  FakeDrawer drawer;
  EXPECT_EQ(browser::browser_icon("/usr/bin/x", cache, drawer.fn()), drawer.answer);
  EXPECT_EQ(browser::browser_icon("/usr/bin/x", cache, drawer.fn()), drawer.answer);
  // Nothing could be stored, so the second call had to draw again.
  EXPECT_EQ(drawer.calls, 2);
  EXPECT_TRUE(fs::is_empty(cache));
}

}  // namespace
