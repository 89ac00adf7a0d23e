// The colours of the page's first frame, for what the window shows before
// it: the web view's own background and the start-up stand-in, so the
// hand-over to the page shows no flash of another colour.
#pragma once

#include <string>
#include <string_view>

namespace theme {

struct PageColours {
  std::string_view background;
  std::string_view text;
};

// The page starts in its saved "theme" (`theme`, empty when none is saved,
// as settings::StartupSettings gives it): "light"; "auto" follows the
// desktop's dark preference (what the page sees as prefers-color-scheme);
// "dark", none or anything else is dark.
PageColours page_colours(std::string_view theme, bool desktop_prefers_dark);

// A script for the page's document start that puts the light theme on the
// body before the page's first frame, as the page's own theme set-up does
// later (which has to read the settings first): "light", or "auto" while
// the page's colour-scheme preference is light. Without it the page's first
// frame is dark in the light theme. Empty when the page starts dark.
std::string first_paint_script(std::string_view theme);

}  // namespace theme
