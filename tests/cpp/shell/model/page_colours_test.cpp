// The colours the window shows before the page's first frame follow the
// theme the page will start in.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
    auto colours = theme::page_colours(c.settings, c.desktop_dark);
    EXPECT_EQ(colours.background, c.background) << c.settings.dump() << " desktop dark " << c.desktop_dark;
    EXPECT_EQ(colours.text, c.background == dark ? "#e6edf3" : "#1f2328") << c.settings.dump();
  }
}

}  // namespace
