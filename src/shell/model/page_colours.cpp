#include "shell/model/page_colours.h"

#include "core/script_text.h"

namespace theme {

namespace {

// The page style sheet's --bg-primary and --text-primary of each theme.
constexpr PageColours kDark{"#0d1117", "#e6edf3"};
constexpr PageColours kLight{"#ffffff", "#1f2328"};

}  // namespace

PageColours page_colours(const nlohmann::json& settings, bool desktop_prefers_dark) {
  if (!settings.is_object()) return kDark;
  auto it = settings.find("theme");
  if (it == settings.end() || !it->is_string()) return kDark;
  const std::string& stored = it->get_ref<const std::string&>();
  if (stored == "light") return kLight;
  if (stored == "auto") return desktop_prefers_dark ? kDark : kLight;
  return kDark;
}

std::string first_paint_script(const nlohmann::json& settings) {
  if (!settings.is_object()) return {};
  auto it = settings.find("theme");
  if (it == settings.end() || !it->is_string()) return {};
  const std::string& stored = it->get_ref<const std::string&>();
  if (stored != "light" && stored != "auto") return {};
  // The body may not exist yet at document start: then the class goes on
  // as soon as it does, before anything is drawn.
  return "(function(t){var w=window,d=document;"
         "if(t!=='light'&&!(w.matchMedia&&w.matchMedia('(prefers-color-scheme: light)').matches))return;"
         "function m(){if(!d.body)return false;d.body.classList.add('light-theme');return true;}"
         "if(!m()){var o=new MutationObserver(function(){if(m())o.disconnect();});"
         "o.observe(d,{childList:true,subtree:true});}})(" +
         core::js_string_literal(stored) + ");";
}

}  // namespace theme
