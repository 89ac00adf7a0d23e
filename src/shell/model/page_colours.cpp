#include "shell/model/page_colours.h"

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

}  // namespace theme
