// vt-decode-here: a picture decoded by the decoder's own code in a process
// of its own with no sandbox, as a reference for what the decoder process
// draws. A process of its own, not the tests': the fonts an SVG's text
// loads stay with the process that drew it (the font libraries keep them
// for its life).
// Usage: vt-decode-here FILE BOX
// Writes "<width> <height>\n" and the RGBA rows on standard output, or exits
// with 1 when the picture is refused (the refusal's number on standard error).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "decoder/decode.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto box = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const platform::PictureBudget budget{.formats = 0x7F, .max_pixels = 1u << 20, .max_side = 1024, .max_scans = 64,
                                       .max_frames = 64, .max_svg_elements = 20000, .max_svg_filters = 64,
                                       .time_limit = std::chrono::seconds(10)};
  auto picture = decoder::decode_picture(bytes, budget, box, platform::PictureFit::square);
  if (!picture) {
    std::fprintf(stderr, "%d\n", static_cast<int>(picture.error()));
    return 1;
  }
  std::printf("%u %u\n", picture->width, picture->height);
  std::fwrite(picture->rgba.data(), 1, picture->rgba.size(), stdout);
  return 0;
}
