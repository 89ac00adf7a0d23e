/*
 * Checks how a program's icon is found in desktop entries, first in the text of one entry, then
 * across a list of folders. The first test hands entry texts to entry_icon_for with a fixed
 * program path. The second writes entries to a temporary folder and lets desktop_icon_for choose
 * among them by folder order.
 */
#include <gtest/gtest.h>

#include "engines/browser/desktop_entry.h"
#include "support/temp_dir.h"

namespace {

TEST(DesktopEntry, TheEntryThatStartsTheProgramGivesItsIcon) {
  struct Case {
    const char* label;
    std::string entry;
    std::optional<std::string> icon;
  };
  // A bare name in Exec matches on the program's file name, but an Exec with a path must match the
  // whole path, so /opt/firefox/firefox gives nothing for /usr/bin/firefox.
  const Case cases[] = {
      {"bare name", "[Desktop Entry]\nExec=firefox %u\nIcon=firefox-esr\n", "firefox-esr"},
      {"same path", "[Desktop Entry]\nIcon=/opt/b/icon.png\nExec=/usr/bin/firefox -new-window\n", "/opt/b/icon.png"},
      {"quoted", "[Desktop Entry]\r\nExec=\"/usr/bin/firefox\" %u\r\nIcon=fx\r\n", "fx"},
      {"other path", "[Desktop Entry]\nExec=/opt/firefox/firefox\nIcon=fx\n", std::nullopt},
      {"other program", "[Desktop Entry]\nExec=firefox-esr\nIcon=fx\n", std::nullopt},
      {"other group", "[Desktop Action new]\nExec=firefox\nIcon=fx\n", std::nullopt},
      {"hidden", "[Desktop Entry]\nExec=firefox\nIcon=fx\nHidden=true\n", std::nullopt},
      {"no icon", "[Desktop Entry]\nExec=firefox\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(browser::entry_icon_for(c.entry, "/usr/bin/firefox"), c.icon);
  }
}

TEST(DesktopEntry, FoldersAreSearchedInOrder) {
  testsupport::TempDir tmp;
  // Names another program, so the search must go on to b.desktop in the same folder.
  tmp.write("user/applications/a.desktop", "[Desktop Entry]\nExec=other\nIcon=no\n");
  tmp.write("user/applications/b.desktop", "[Desktop Entry]\nExec=chromium %U\nIcon=user-icon\n");
  tmp.write("user/applications/c.txt", "[Desktop Entry]\nExec=chromium\nIcon=not-an-entry\n");
  tmp.write("system/applications/a.desktop", "[Desktop Entry]\nExec=chromium\nIcon=system-icon\n");
  const std::string user = (tmp.path() / "user/applications").string();
  const std::string system = (tmp.path() / "system/applications").string();
  const std::string missing = (tmp.path() / "missing").string();
  // The missing folder comes first and must be passed over, not end the search.
  EXPECT_EQ(browser::desktop_icon_for("/usr/bin/chromium", {missing, user, system}), "user-icon");
  EXPECT_EQ(browser::desktop_icon_for("/usr/bin/chromium", {system, user}), "system-icon");
  EXPECT_EQ(browser::desktop_icon_for("/usr/bin/brave", {user, system}), std::nullopt);
}

}  // namespace
