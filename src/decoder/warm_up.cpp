#include "decoder/warm_up.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <string>
#include <string_view>

#include "decoder/decode.h"

namespace decoder {

// Named, not anonymous: files of a library share a compile unit.
namespace warming {

// The loaders of every kind decoded by gdk-pixbuf.
constexpr const char* kLoaderTypes[] = {"png", "jpeg", "gif", "bmp", "xpm", "svg"};

// One line of text in each family and weight the fonts of an SVG fall back
// to, and a CJK and an emoji character (fontconfig picks the installed
// font that has them). The fonts' files are opened, mapped and kept by the
// font map of this thread; at most ten stay open at once, so the list is
// short on purpose.
constexpr std::string_view kTexts =
    R"(<text y="20" font-family="sans-serif">Ag</text>)"
    R"(<text y="40" font-family="serif">Ag</text>)"
    R"(<text y="60" font-family="monospace">Ag</text>)"
    R"(<text y="20" x="40" font-family="sans-serif" font-weight="bold">Ag</text>)"
    R"(<text y="40" x="40" font-family="serif" font-weight="bold">Ag</text>)"
    R"(<text y="60" x="40" font-family="monospace" font-weight="bold">Ag</text>)"
    "<text y=\"80\" font-family=\"sans-serif\">\u6F22\u5B57</text>"
    "<text y=\"80\" x=\"40\" font-family=\"sans-serif\">\U0001F600</text>";

}  // namespace warming

void warm_up() {
  for (const char* type : warming::kLoaderTypes) {
    if (GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr)) {
      gdk_pixbuf_loader_close(loader, nullptr);
      g_object_unref(loader);
    }
  }
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="90" font-size="16">)" +
                          std::string(warming::kTexts) + "</svg>";
  const platform::PictureBudget budget{.formats = platform::picture_format_bit(platform::PictureFormat::svg),
                                       .max_svg_elements = 16,
                                       .max_svg_filters = 0,
                                       .time_limit = std::chrono::seconds(5)};
  (void)decode_picture(svg, budget, 64, platform::PictureFit::square);
}

}  // namespace decoder
