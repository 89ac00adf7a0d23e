#include "shell/model/page_colours.h"

#include "core/script_text.h"

namespace theme {

namespace {

// The page style sheet's --bg-primary and --text-primary of each theme.
constexpr PageColours kDark{"#0d1117", "#e6edf3"};
constexpr PageColours kLight{"#ffffff", "#1f2328"};

// The saved themes that can start the page light.
constexpr std::string_view kLightTheme = "light";
constexpr std::string_view kAutoTheme = "auto";

}  // namespace

PageColours page_colours(std::string_view theme, bool desktop_prefers_dark) {
  if (theme == kLightTheme) return kLight;
  if (theme == kAutoTheme) return desktop_prefers_dark ? kDark : kLight;
  return kDark;
}

std::string first_paint_script(std::string_view theme) {
  if (theme != kLightTheme && theme != kAutoTheme) return {};
  // The body may not exist yet at document start: then the class goes on
  // as soon as it does, before anything is drawn.
  return "(function(t){var w=window,d=document;"
         "if(t!=='light'&&!(w.matchMedia&&w.matchMedia('(prefers-color-scheme: light)').matches))return;"
         "function m(){if(!d.body)return false;d.body.classList.add('light-theme');return true;}"
         "if(!m()){var o=new MutationObserver(function(){if(m())o.disconnect();});"
         "o.observe(d,{childList:true,subtree:true});}})(" +
         core::js_string_literal(theme) + ");";
}

}  // namespace theme
