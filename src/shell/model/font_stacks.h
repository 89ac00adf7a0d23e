// The page's font stacks, cut to what the system can draw before the page
// loads. The style sheet names its fonts once, in custom properties
// (--font-sans, --font-mono, ...), each a CSS family list ending in a
// generic family. The web view tries the families of a list in order, and
// every family it cannot find costs a font match for each size and weight
// drawn, all before the first layout: 0.2 to 0.3 s of the page process's
// time on a system with none of the named fonts. A family the system cannot draw
// would be passed over anyway, so leaving it out changes no letter drawn.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fonts {

// One stack: the custom property's name ("--font-sans") and its families as
// written, each item of the comma-separated list with the blanks around it
// taken off ("\"Segoe UI\"", "Helvetica", "sans-serif").
struct FontStack {
  std::string property;
  std::vector<std::string> items;
};

// The stacks the sheet declares: every declaration of a custom property
// whose name starts "--font-" and whose value is a plain family list (no
// var(), no escapes); the first declaration of each property only.
std::vector<FontStack> font_stacks(std::string_view sheet);

// The family an item names, for asking the system ("Segoe UI" for
// "\"Segoe UI\"", "Noto Sans" for "Noto  Sans"), or empty for an item that
// is not a family of a font: a generic family (sans-serif, system-ui, ...)
// or one of the engine's own keywords (-webkit-...).
std::string family_of(std::string_view item);

// A style sheet that gives each stack only its items the system can draw
// (`drawable` is asked once for every family family_of names, in order),
// with the generic families kept; empty when no stack loses an item, or
// when a stack would lose every item. Its rule outranks the page's own
// declarations (html:root against :root), wherever it is placed.
std::string drawable_stacks_sheet(const std::vector<FontStack>& stacks,
                                  const std::function<std::vector<bool>(const std::vector<std::string>&)>& drawable);

}  // namespace fonts
