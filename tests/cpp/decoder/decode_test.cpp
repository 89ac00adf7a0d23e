// Pictures decoded within a budget: a picture past the budget is refused on
// what its header says alone, and a sound one of each kind comes out scaled
// to the box.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "decoder/decode.h"
#include "platform/base64.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"
#include "support/webp_fixture.h"

namespace picture_tests {

using platform::PictureFit;
using platform::PictureFormat;
using platform::PictureRefusal;
using testsupport::Rgb;

constexpr std::uint32_t kEveryKind = 0x7F;

platform::PictureBudget budget(std::uint32_t formats = kEveryKind) {
  return {.formats = formats,
          .max_pixels = 1u << 20,
          .max_side = 1024,
          .max_scans = 64,
          .max_frames = 64,
          .max_svg_elements = 1000,
          .max_svg_filters = 16,
          .time_limit = std::chrono::minutes(1)};
}

std::string square_svg(const char* colour) {
  return std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">)") + R"(<rect width="64" height="64" fill=")" +
         colour + R"("/></svg>)";
}

// Pictures that cost a decoder minutes or gigabytes for their size: each
// is refused on what its header says, before a decoder sees it.
TEST(PictureBudget, RefusesCostlyPicturesBeforeAnyDecoding) {
  const std::uint32_t raster = kEveryKind & ~platform::picture_format_bit(PictureFormat::svg);
  const std::vector<std::tuple<std::string, std::string, std::uint32_t, PictureRefusal>> cases = {
      {"a header of 20000 x 20000", testsupport::png_claiming(20000, 20000), kEveryKind, PictureRefusal::over_budget},
      {"a side past the limit", testsupport::png_claiming(1025, 1), kEveryKind, PictureRefusal::over_budget},
      {"a JPEG of 5000 scans", testsupport::jpeg_grey(8, 8, 5000), kEveryKind, PictureRefusal::over_budget},
      {"a GIF of 1000 frames", testsupport::gif_frames(1, 1, 1000, {}), kEveryKind, PictureRefusal::over_budget},
      {"an SVG of 100 blurred shapes", testsupport::svg_blurred(100), kEveryKind, PictureRefusal::over_budget},
      {"an SVG holding a picture", R"(<svg><image href="x.png"/></svg>)", kEveryKind, PictureRefusal::over_budget},
      {"an SVG where none is taken", square_svg("red"), raster, PictureRefusal::not_a_picture},
      {"no picture", "plain text", kEveryKind, PictureRefusal::not_a_picture},
      {"a PNG's signature on a JPEG", "\x89PNG\r\n\x1A\n" + testsupport::jpeg_grey(8, 8).substr(8), kEveryKind,
       PictureRefusal::not_a_picture},
  };
  for (const auto& [what, bytes, formats, refusal] : cases) {
    SCOPED_TRACE(what);
    auto header = platform::read_picture_header(bytes);
    if (header && refusal == PictureRefusal::over_budget) {
      auto verdict = platform::check_budget(*header, budget(formats), 16, PictureFit::square);
      ASSERT_FALSE(verdict);
      EXPECT_EQ(verdict.error(), refusal);
    }
    auto got = decoder::decode_picture(bytes, budget(formats), 16, PictureFit::square);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), refusal);
  }
}

// Decodes in flight share one allowance of pixels: a picture larger than
// all of it is refused whatever its caller's budget allows.
TEST(PictureBudget, NoDecodeHoldsMoreThanThePixelsInFlight) {
  auto generous = budget();
  generous.max_side = 1u << 16;
  generous.max_pixels = decoder::kPixelsInFlight * 4;
  auto got = decoder::decode_picture(testsupport::png_claiming(1u << 14, 1u << 14), generous, 16, PictureFit::square);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), PictureRefusal::over_budget);
  ASSERT_TRUE(decoder::decode_picture(testsupport::png_filled(8, 8, {}), generous, 16, PictureFit::square));
}

// "w x h r,g,b,a" of the top left pixel.
std::string summary(const std::expected<platform::Picture, PictureRefusal>& got) {
  if (!got) return "refused " + std::to_string(static_cast<int>(got.error()));
  if (got->rgba.size() != std::size_t{got->width} * got->height * 4) return "wrong pixel count";
  const auto& p = got->rgba;
  return std::to_string(got->width) + "x" + std::to_string(got->height) + " " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
         std::to_string(p[2]) + "," + std::to_string(p[3]);
}

TEST(PictureDecode, ScalesEachKindIntoTheBox) {
  const std::vector<std::tuple<std::string, PictureFit, std::uint32_t, std::string>> cases = {
      {testsupport::png_filled(300, 150, {10, 20, 30}), PictureFit::within, 128, "128x64 10,20,30,255"},
      {testsupport::png_filled(300, 150, {10, 20, 30}), PictureFit::square, 16, "16x16 10,20,30,255"},
      {testsupport::png_filled(20, 60, {10, 20, 30}), PictureFit::within, 128, "20x60 10,20,30,255"},
      {testsupport::jpeg_grey(64, 48), PictureFit::within, 32, "32x24 128,128,128,255"},
      {testsupport::jpeg_grey(8, 8, 3), PictureFit::within, 32, "8x8 128,128,128,255"},
      {testsupport::gif_frames(1, 1, 2, {200, 10, 60}), PictureFit::within, 128, "1x1 200,10,60,255"},
      {testsupport::bmp_filled(4, 2, {1, 2, 3}), PictureFit::within, 128, "4x2 1,2,3,255"},
      {testsupport::webp_filled(256, 64, {90, 80, 70}), PictureFit::within, 128, "128x32 90,80,70,255"},
      {square_svg("#ff0000"), PictureFit::square, 16, "16x16 255,0,0,255"},
      // An SVG's embedded picture (a data address) is drawn.
      {R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><image width="16" height="16" href="data:image/png;base64,)" +
           platform::base64_encode(testsupport::png_filled(4, 4, {0, 0, 255})) + R"("/></svg>)",
       PictureFit::square, 16, "16x16 0,0,255,255"},
  };
  for (const auto& [bytes, fit, box, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(summary(decoder::decode_picture(bytes, budget(), box, fit)), expected);
  }
}

// The time limit and the caller's stop are looked at between the chunks
// fed to the decoder: a limit already passed, or a stop already asked for,
// ends a decode that would otherwise succeed.
TEST(PictureDecode, EndsWhenTimeIsUpOrTheCallerStops) {
  const std::string picture = testsupport::png_filled(64, 64, {1, 2, 3});
  ASSERT_TRUE(decoder::decode_picture(picture, budget(), 16, PictureFit::square));

  auto no_time = budget();
  no_time.time_limit = std::chrono::milliseconds(0);
  auto late = decoder::decode_picture(picture, no_time, 16, PictureFit::square);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), PictureRefusal::out_of_time);

  std::stop_source stop;
  stop.request_stop();
  auto stopped = decoder::decode_picture(picture, budget(), 16, PictureFit::square, stop.get_token());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), PictureRefusal::stopped);
}

}  // namespace picture_tests
