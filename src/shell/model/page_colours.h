// The colours of the page's first frame, for what the window shows before
// it: the web view's own background and the start-up stand-in, so the
// hand-over to the page shows no flash of another colour.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace theme {

struct PageColours {
  std::string_view background;
  std::string_view text;
};

// The page starts in its saved "theme": "light"; "auto" follows the
// desktop's dark preference (what the page sees as prefers-color-scheme);
// "dark", none or anything else is dark. `settings` is the settings file's
// content (anything that is not an object counts as none).
PageColours page_colours(const nlohmann::json& settings, bool desktop_prefers_dark);

}  // namespace theme
