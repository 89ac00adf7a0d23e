// What a picture file says of itself, read before any decoder runs: its
// kind, its size, the scans, frames and SVG work a decoder would be handed.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/base64.h"
#include "platform/file_bytes.h"
#include "platform/picture_budget.h"
#include "platform/picture_header.h"
#include "platform/unique_fd.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"
#include "support/temp_dir.h"
#include "support/webp_fixture.h"

namespace picture_header_tests {

using platform::PictureFormat;
using testsupport::webp_filled;

// "format w x h, scans s, frames f (p px)" or "none".
std::string described(const std::optional<platform::PictureHeader>& h) {
  if (!h) return "none";
  return std::to_string(static_cast<int>(h->format)) + " " + std::to_string(h->width) + "x" + std::to_string(h->height) + ", scans " +
         std::to_string(h->scans) + ", frames " + std::to_string(h->frames) + " (" + std::to_string(h->frame_pixels) + " px)" +
         (h->format == PictureFormat::svg ? ", svg " + std::to_string(h->svg_elements) + "/" + std::to_string(h->svg_filters) + "/" +
                                                std::to_string(h->svg_images)
                                          : "");
}

TEST(PictureHeader, ReadsWhatTheFileSaysOfItself) {
  const std::string png = "0 ", jpeg = "1 ", gif = "2 ", bmp = "3 ", webp = "4 ", svg = "5 ", xpm = "6 ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {testsupport::png_claiming(20000, 20000), png + "20000x20000, scans 1, frames 1 (400000000 px)"},
      {testsupport::jpeg_grey(64, 48), jpeg + "64x48, scans 1, frames 1 (3072 px)"},
      {testsupport::jpeg_grey(8, 8, 5000), jpeg + "8x8, scans 5000, frames 1 (64 px)"},
      {testsupport::jpeg_grey_of_size(16, 8, 200000), jpeg + "16x8, scans 1, frames 1 (128 px)"},
      {testsupport::gif_frames(3, 2, 1000, {}), gif + "3x2, scans 1, frames 1000 (1000 px)"},
      {testsupport::bmp_filled(5, 3, {}), bmp + "5x3, scans 1, frames 1 (15 px)"},
      {webp_filled(300, 20, {}), webp + "300x20, scans 1, frames 1 (6000 px)"},
      // The filter element, its end tag and each shape's use of it.
      {testsupport::svg_blurred(100), svg + "0x0, scans 1, frames 1 (0 px), svg 103/102/0"},
      {R"(<?xml version="1.0"?><svg><image href="data:image/png;base64,AA=="/></svg>)", svg + "0x0, scans 1, frames 1 (0 px), svg 2/0/1"},
      {R"(<svg:svg xmlns:svg="http://www.w3.org/2000/svg"><svg:image href="a.png"/><svg:rect/></svg:svg>)",
       svg + "0x0, scans 1, frames 1 (0 px), svg 3/0/1"},
      {"/* XPM */\nstatic char *x[] = {\n\"7 9 2 1\",", xpm + "7x9, scans 1, frames 1 (63 px)"},
      {"\x89PNG\r\n\x1A\n", "none"},
      {"GIF89a", "none"},
      {"\xFF\xD8\xFF\xD9", "none"},
      {"hello <svg>", "none"},
      {"", "none"},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(described(platform::read_picture_header(bytes)), expected);
  }
}

// An SVG's <image> whose picture is a data address is weighed by the
// picture it holds (its pixels, sides, scans and frames) and drawn within
// the budget; any other reference (a file, an address, a picture that
// cannot be read as written, one written with character references, an
// SVG, none at all) cannot be weighed and is refused. So are a filter's
// pictures, and what an entity would put in.
TEST(PictureHeader, WeighsThePicturesAnSvgEmbeds) {
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16">)";
  const auto data = [](const std::string& type, const std::string& bytes) { return "data:" + type + ";base64," + platform::base64_encode(bytes); };
  const std::string png = data("image/png", testsupport::png_filled(8, 6, {1, 2, 3}));
  std::string wrapped = png;
  for (std::size_t at = 40; at < wrapped.size(); at += 41) wrapped.insert(at, "\n");
  const std::string huge = data("image/png", testsupport::png_claiming(20000, 20000));
  const std::string svg_inside = data("image/svg+xml", head + "<rect/></svg>");
  // "unweighed/pixels widest side/scans/frames", and whether a budget of
  // 1024 a side and 2^20 pixels draws it in a box of 16.
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"<image href=\"" + png + "\"/>", "0/48 8/1/1", true},
      {"<image width='16' xlink:href='" + wrapped + "' height='16'/>", "0/48 8/1/1", true},
      {"<image href=\"" + png + "\"/><svg:image xlink:href=\"" + data("image/jpeg", testsupport::jpeg_grey(64, 48, 3)) + "\"></svg:image>",
       "0/3120 64/3/1", true},
      {"<image href=\"" + data("image/gif", testsupport::gif_frames(3, 2, 5, {})) + "\"/>", "0/6 3/1/5", true},
      {"<image href=\"" + huge + "\"/>", "0/400000000 20000/1/1", false},
      {"<image href=\"x.png\"/>", "1/0 0/0/0", false},
      {"<image href=\"file:///etc/passwd\"/>", "1/0 0/0/0", false},
      {"<image xlink:href=\"https://example.org/a.png\"/>", "1/0 0/0/0", false},
      {"<image href=\"" + png.substr(0, 30) + "&#65;" + png.substr(30) + "\"/>", "1/0 0/0/0", false},
      {"<image href=\"data:image/png,%89PNG\"/>", "1/0 0/0/0", false},
      {"<image href=\"" + svg_inside + "\"/>", "1/0 0/0/0", false},
      {"<image href=\"" + png + "\" xlink:href=\"a.png\"/>", "1/48 8/1/1", false},
      {"<image href=\"" + png + "\"", "1/0 0/0/0", false},
      {"<imagery href=\"" + png + "\"/>", "1/0 0/0/0", false},
      {"<image width=\"16\"/>", "1/0 0/0/0", false},
      // A filter's picture: a data address is weighed as an <image>'s; an
      // element of the SVG has nothing to weigh.
      {"<filter id=\"f\"><feImage xlink:href=\"" + png + "\"/></filter>", "0/48 8/1/1", true},
      {"<filter id=\"f\"><feImage xlink:href=\"" + huge + "\"/></filter>", "0/400000000 20000/1/1", false},
      {"<filter id=\"f\"><feImage href=\"data:image/png;base64,AA==\"/></filter>", "1/0 0/0/0", false},
      {"<rect id=\"r\"/><filter id=\"f\"><feImage href=\"#r\"/></filter>", "0/0 0/0/0", true},
  };
  const platform::PictureBudget budget{.formats = 0x7F, .max_pixels = 1u << 20, .max_side = 1024, .max_scans = 64, .max_frames = 64,
                                       .max_svg_elements = 100, .max_svg_filters = 16, .time_limit = std::chrono::seconds(5)};
  for (const auto& [body, expected, drawn] : cases) {
    SCOPED_TRACE(body.substr(0, 120));
    const auto h = platform::read_picture_header(head + body + "</svg>");
    ASSERT_TRUE(h);
    EXPECT_EQ(std::to_string(h->svg_images) + "/" + std::to_string(h->svg_image_pixels) + " " + std::to_string(h->svg_image_side) + "/" +
                  std::to_string(h->svg_image_scans) + "/" + std::to_string(h->svg_image_frames),
              expected);
    EXPECT_EQ(platform::check_budget(*h, budget, 16, platform::PictureFit::square).has_value(), drawn);
  }
  // An entity that names a text (as drawing programs declare namespaces) is
  // plain; one holding markup or a reference puts in what the walk cannot
  // weigh as written.
  const std::vector<std::pair<std::string, std::string>> entities = {
      {R"(<!ENTITY ns_svg "http://www.w3.org/2000/svg">)", "0/0"},
      {R"(<!ENTITY pic "&#60;image href='x.png'/>">)", "1/0"},
      {"<!ENTITY pic '<image href=\"" + png + "\"/>'>", "1/48"},
  };
  for (const auto& [entity, expected] : entities) {
    SCOPED_TRACE(entity.substr(0, 80));
    const auto h = platform::read_picture_header("<?xml version=\"1.0\"?><!DOCTYPE svg [" + entity + "]>" + head + "<rect/></svg>");
    ASSERT_TRUE(h);
    EXPECT_EQ(std::to_string(h->svg_images) + "/" + std::to_string(h->svg_image_pixels), expected);
  }
}

// A file of megabytes is walked through its descriptor a window at a time:
// what runs across a window's edge (a scan, a frame, a tag, the name before
// it, "<svg" after a long comment) counts as in one piece, and no read asks
// for more than a window. A read that fails makes the file unreadable; a
// file that ends early is walked as far as it goes.
TEST(PictureHeader, WalksALargeFileAWindowAtATime) {
  const std::string jpeg = "1 ", gif = "2 ", svg = "5 ";
  const std::string pad(3 * platform::kHeaderWindow + 7, 'x');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {testsupport::jpeg_grey(8, 8, 300000), jpeg + "8x8, scans 300000, frames 1 (64 px)"},
      {testsupport::jpeg_grey_of_size(8000, 6000, std::size_t{12} << 20), jpeg + "8000x6000, scans 1, frames 1 (48000000 px)"},
      {testsupport::gif_frames(1, 1, 200000, {}), gif + "1x1, scans 1, frames 200000 (200000 px)"},
      {testsupport::svg_blurred(20000), svg + "0x0, scans 1, frames 1 (0 px), svg 20003/20002/0"},
      {"<!--" + pad + "--><svg><" + pad + ":image/></svg>", svg + "0x0, scans 1, frames 1 (0 px), svg 2/0/1"},
  };
  testsupport::TempDir tmp;
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(expected);
    ASSERT_GT(bytes.size(), 2 * platform::kHeaderWindow);
    platform::UniqueFd fd(::open(tmp.write("picture", bytes).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    const platform::PictureBytes file = platform::file_bytes(fd.fd(), bytes.size());
    std::size_t most = 0;
    const platform::PictureBytes watched{file.size, [&](std::uint64_t at, char* into, std::size_t length) {
                                           most = std::max(most, length);
                                           return file.read(at, into, length);
                                         }};
    const auto header = platform::read_picture_header(watched);
    EXPECT_EQ(described(header ? std::optional(*header) : std::nullopt), expected);
    EXPECT_LE(most, platform::kHeaderWindow);
  }

  const std::string scans = testsupport::jpeg_grey(8, 8, 300000);
  const platform::PictureBytes whole = platform::bytes_in_memory(scans);
  const std::uint64_t half = scans.size() / 2;
  const platform::PictureBytes failing{whole.size, [&](std::uint64_t at, char* into, std::size_t length) -> std::int64_t {
                                         return at < half ? whole.read(at, into, std::min<std::uint64_t>(length, half - at)) : -1;
                                       }};
  const auto failed = platform::read_picture_header(failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), platform::HeaderMiss::unreadable);
  const platform::PictureBytes shrunk{whole.size, [&](std::uint64_t at, char* into, std::size_t length) -> std::int64_t {
                                        return at < half ? whole.read(at, into, std::min<std::uint64_t>(length, half - at)) : 0;
                                      }};
  const auto cut = platform::read_picture_header(shrunk);
  ASSERT_TRUE(cut);
  EXPECT_GT(cut->scans, 100000u);
  EXPECT_LT(cut->scans, 200000u);
}

// A walk gives up before the next window once its caller asks it to stop,
// or once its deadline has passed: a JPEG of 64 MiB of fill bytes (served
// as it is read, never held) is read a window or two past either.
TEST(PictureHeader, AWalkEndsOnItsStopAndItsDeadline) {
  const std::string jpeg = testsupport::jpeg_grey(8, 8);
  constexpr std::uint64_t kFilled = std::uint64_t{64} << 20;
  struct Case {
    const char* what;
    bool stop;  // else the deadline passes
    platform::HeaderMiss miss;
  };
  for (const auto& [what, stop, miss] : {Case{"stopped", true, platform::HeaderMiss::stopped},
                                         Case{"past its deadline", false, platform::HeaderMiss::out_of_time}}) {
    SCOPED_TRACE(what);
    std::stop_source asked;
    platform::WalkLimit limit{.deadline = std::chrono::steady_clock::time_point::max(), .stop = asked.get_token()};
    constexpr int kWindowsBefore = 3;
    int windows = 0;
    const platform::PictureBytes filled{kFilled, [&](std::uint64_t at, char* into, std::size_t length) -> std::int64_t {
                                          if (++windows == kWindowsBefore) {
                                            if (stop) asked.request_stop();
                                            else limit.deadline = std::chrono::steady_clock::now();
                                          }
                                          for (std::size_t i = 0; i < length; ++i)
                                            into[i] = at + i < 2 ? jpeg[at + i] : '\xFF';
                                          return static_cast<std::int64_t>(length);
                                        }};
    const auto header = platform::read_picture_header(filled, limit);
    ASSERT_FALSE(header);
    EXPECT_EQ(header.error(), miss);
    EXPECT_LE(windows, kWindowsBefore + 1) << "the walk went on";
  }
}

// The budget counts the pixels a decoder holds: a JPEG of one scan is
// drawn at the smallest of 1/8, 1/4, 1/2 and its whole size that still
// covers the size asked; everything else at its whole size.
TEST(PictureBudget, CountsThePixelsDecoded) {
  using platform::PictureFit;
  const std::vector<std::tuple<std::string, std::string, std::uint32_t, PictureFit, std::uint64_t>> cases = {
      {"192 MP photo, thumbnail", testsupport::jpeg_grey(16000, 12000), 128, PictureFit::within, 2000ull * 1500},
      {"36 MP photo, icon", testsupport::jpeg_grey(6000, 6000), 16, PictureFit::square, 750ull * 750},
      {"sides divided up", testsupport::jpeg_grey(1001, 999), 128, PictureFit::within, 251ull * 250},
      {"1/2 covers the thumbnail", testsupport::jpeg_grey(300, 150), 128, PictureFit::within, 150ull * 75},
      {"no smaller scale covers it", testsupport::jpeg_grey(200, 100), 128, PictureFit::within, 200ull * 100},
      {"several scans: the whole picture", testsupport::jpeg_grey(6000, 6000, 2), 16, PictureFit::square, 6000ull * 6000},
      {"a PNG: the whole picture", testsupport::png_claiming(6000, 6000), 16, PictureFit::square, 6000ull * 6000},
      {"a GIF: the picture, or its frames together when more", testsupport::gif_frames(10, 10, 5, {}), 16, PictureFit::square, 100},
      {"an SVG: the box", R"(<svg width="9000" height="9000"/>)", 16, PictureFit::square, 256},
  };
  for (const auto& [what, bytes, box, fit, pixels] : cases) {
    SCOPED_TRACE(what);
    const auto header = platform::read_picture_header(bytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(platform::pixels_decoded(*header, box, fit), pixels);
  }
}

}  // namespace picture_header_tests
