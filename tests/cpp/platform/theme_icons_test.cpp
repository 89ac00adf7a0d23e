// Icons found in the icon theme and drawn without a toolkit: the folder of
// the size asked before a larger one, the nearest size when there is no
// exact one, the inherited theme before "hicolor", an image given by its
// path, and nothing for a name no theme holds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "engines/fileops/png.h"
#include "platform/theme_icons.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

constexpr unsigned kSide = 16;

std::string square(const char* colour) {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)") +
         R"(<rect width="16" height="16" fill=")" + colour + R"("/></svg>)";
}

std::string theme_index(const char* inherits) {
  return std::string("[Icon Theme]\nName=T\n") + (inherits[0] ? std::string("Inherits=") + inherits + "\n" : "") +
         "Directories=16x16/mimetypes,48x48/mimetypes\n\n"
         "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n"
         "[48x48/mimetypes]\nSize=48\nType=Fixed\n";
}

// The colour of the middle pixel, as "r,g,b,a".
std::string middle(const platform::IconAnswer& pixels) {
  if (!pixels || pixels->size() != kSide * kSide * 4) return "none";
  const std::size_t at = (8 * kSide + 8) * 4;
  return std::to_string((*pixels)[at]) + "," + std::to_string((*pixels)[at + 1]) + "," +
         std::to_string((*pixels)[at + 2]) + "," + std::to_string((*pixels)[at + 3]);
}

TEST(ThemeIcons, FindsTheNearestSizeThroughTheThemeChain) {
  TempDir tmp;
  // The system's folders stay after ours: the image loaders tell file types
  // apart through the MIME database there. Our names are in no real theme.
  ScopedEnv data_dirs("XDG_DATA_DIRS", (tmp.path() / "share").string() + ":/usr/share");
  ScopedEnv data_home("XDG_DATA_HOME", (tmp.path() / "home-share").string());
  ScopedEnv home("HOME", (tmp.path() / "home").string());
  const std::string icons = "share/icons/";
  tmp.write(icons + "Adwaita/index.theme", theme_index("vt-base"));
  tmp.write(icons + "Adwaita/16x16/mimetypes/exact.svg", square("#ff0000"));
  tmp.write(icons + "Adwaita/48x48/mimetypes/exact.svg", square("#0000ff"));
  tmp.write(icons + "Adwaita/48x48/mimetypes/only-large.svg", square("#0000ff"));
  tmp.write(icons + "vt-base/index.theme", theme_index(""));
  tmp.write(icons + "vt-base/16x16/mimetypes/inherited.svg", square("#00ff00"));
  tmp.write(icons + "hicolor/index.theme", theme_index(""));
  tmp.write(icons + "hicolor/16x16/mimetypes/inherited.svg", square("#ffff00"));
  tmp.write(icons + "hicolor/16x16/mimetypes/last.svg", square("#ffffff"));
  const auto by_path = tmp.write("pictures/own.svg", square("#000000"));
  if (!platform::named_icon(by_path.string(), kSide)) GTEST_SKIP() << "gdk-pixbuf has no SVG loader here";

  const std::array<std::pair<std::string, std::string>, 6> cases{{
      {"exact", "255,0,0,255"},
      {"only-large", "0,0,255,255"},
      {"inherited", "0,255,0,255"},
      {"last", "255,255,255,255"},
      {by_path.string(), "0,0,0,255"},
      {"no-such-icon", "none"},
  }};
  for (const auto& [name, colour] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(middle(platform::named_icon(name, kSide)), colour);
  }
}

// A desktop entry's Icon= may name anything: only a regular file whose
// header names at most kMaxImageSide pixels a side, and little work, is
// drawn. A FIFO without a writer would hold the caller for ever, a header
// claiming 60000 x 60000 would take gigabytes before a pixel is scaled, and
// a JPEG of thousands of scans or an SVG of many blurred shapes would hold a
// pool thread for minutes at full size; all give nothing, at once.
TEST(ThemeIcons, AnIconPathIsDrawnOnlyFromASmallRegularImage) {
  TempDir tmp;
  std::vector<std::uint8_t> pixels(fileops::kIconBytes);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : 40);
  const auto icon = fileops::png_from_rgba(pixels);
  const auto fine = tmp.write("fine.png", std::string(icon.begin(), icon.end()));
  const auto huge = tmp.write("huge.png", testsupport::png_claiming(60000, 60000));
  const auto wide = tmp.write("wide.png", testsupport::png_claiming(platform::kMaxImageSide + 1, 1));
  const auto fifo = tmp.path() / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto few_scans = tmp.write("few-scans.jpg", testsupport::jpeg_grey(64, 64, 3));
  const auto many_scans = tmp.write("many-scans.jpg", testsupport::jpeg_grey(64, 64, 3000));
  const auto blurred = tmp.write("blurred.svg", testsupport::svg_blurred(300));
  const auto frames = tmp.write("frames.gif", testsupport::gif_frames(16, 16, 3000, {1, 2, 3}));
  const std::array<std::pair<std::string, bool>, 8> cases{{
      {fine.string(), true},
      {huge.string(), false},
      {wide.string(), false},
      {fifo.string(), false},
      {few_scans.string(), true},
      {many_scans.string(), false},
      {blurred.string(), false},
      {frames.string(), false},
  }};
  for (const auto& [path, drawn] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(platform::named_icon(path, kSide).has_value(), drawn);
  }
  EXPECT_EQ(middle(platform::named_icon(fine.string(), kSide)), "40,40,40,255");
}

}  // namespace
