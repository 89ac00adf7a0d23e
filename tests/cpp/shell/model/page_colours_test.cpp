// The colours the window shows before the page's first frame follow the
// theme the page will start in, as the window reads it from the settings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sessions/settings_store.h"
#include "shell/model/page_colours.h"

namespace {

using nlohmann::json;

TEST(PageColours, FollowTheSavedThemeAndTheDesktopPreference) {
  const std::string dark = "#0d1117";
  const std::string light = "#ffffff";
  struct Case {
    json settings;
    bool desktop_dark;
    std::string background;
  };
  const Case cases[] = {
      {json{{"theme", "dark"}}, false, dark},   {json{{"theme", "light"}}, true, light},
      {json{{"theme", "auto"}}, true, dark},    {json{{"theme", "auto"}}, false, light},
      {json::object(), false, dark},            {json{{"theme", 7}}, false, dark},
      {json{{"theme", "Light"}}, false, dark},  {json(), true, dark},
      {json::array(), false, dark},
  };
  for (const auto& c : cases) {
    auto colours = theme::page_colours(settings::startup_settings(c.settings).theme, c.desktop_dark);
    EXPECT_EQ(colours.background, c.background) << c.settings.dump() << " desktop dark " << c.desktop_dark;
    EXPECT_EQ(colours.text, c.background == dark ? "#e6edf3" : "#1f2328") << c.settings.dump();
  }
}

// The light theme is on the page's body before its first frame whenever the
// page will start light: "light", or "auto" as the page's colour-scheme
// preference says; a page that starts dark needs nothing.
TEST(PageColours, FirstPaintScriptMarksTheLightThemeOnly) {
  struct Case {
    json settings;
    bool marks;
  };
  const Case cases[] = {
      {json{{"theme", "light"}}, true}, {json{{"theme", "auto"}}, true},  {json{{"theme", "dark"}}, false},
      {json::object(), false},          {json{{"theme", "Light"}}, false}, {json{{"theme", 1}}, false},
      {json(), false},                  {json::array({"light"}), false},
  };
  for (const auto& c : cases) {
    std::string script = theme::first_paint_script(settings::startup_settings(c.settings).theme);
    EXPECT_EQ(!script.empty(), c.marks) << c.settings.dump();
    if (!c.marks) continue;
    EXPECT_NE(script.find("classList.add('light-theme')"), std::string::npos) << script;
    // The stored choice is handed in as a string literal; "auto" defers to the page's preference.
    EXPECT_NE(script.find(")(\"" + c.settings["theme"].get<std::string>() + "\");"), std::string::npos) << script;
    EXPECT_NE(script.find("prefers-color-scheme: light"), std::string::npos) << script;
  }
}

}  // namespace
