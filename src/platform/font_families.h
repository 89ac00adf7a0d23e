// Which font families the system can draw text in, as its font
// configuration (fontconfig) says. A web view looks every family of a CSS
// font stack up, in order, until one is drawable; each family it does not
// find costs a full font match, for every size and weight the page uses,
// before the page's first layout. Asking once here lets the families that
// cannot be found leave the stack before the page loads.
#pragma once

#include <string>
#include <vector>

namespace platform {

// For each name, whether text can be drawn in it: a font of that family is
// installed (fontconfig's comparison: case and spaces ignored), or the font
// configuration binds the name to an installed family strongly (a same or
// strong alias, such as a metric-compatible replacement). Generic names
// (sans-serif) are not asked about here. Reads the configuration afresh
// (FONTCONFIG_FILE and the rest as set now). When the configuration cannot
// be loaded or lists no font at all, every name counts as drawable. Any thread; blocks for the read.
std::vector<bool> font_families_drawable(const std::vector<std::string>& names);

}  // namespace platform
