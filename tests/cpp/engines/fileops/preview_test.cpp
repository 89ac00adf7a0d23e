#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engines/fileops/png.h"
#include "engines/fileops/preview.h"
#include "support/picture_fixture.h"
#include "support/png_fixture.h"
#include "support/temp_dir.h"
#include "platform/base64.h"

namespace {

namespace fs = std::filesystem;

TEST(Preview, MediaTypeByEnding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a/b.png", "image/png"}, {"/a/B.PNG", "image/png"}, {"x.jpg", "image/jpeg"}, {"x.JPEG", "image/jpeg"},
      {"x.gif", "image/gif"},    {"x.bmp", "image/bmp"},    {"x.WebP", "image/webp"}, {"x.txt", ""},
      {"png", ""},               {"", ""},                  {"x.png.txt", ""},
  };
  for (const auto& [path, mime] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(std::string(fileops::preview_mime(path).value_or("")), mime);
  }
}

TEST(Preview, RefusesWhatIsNotASmallPictureFile) {
  testsupport::TempDir tmp;
  const auto& dir = tmp.path();
  tmp.write("empty.PNG", "");
  auto picture = tmp.write("pic.png", testsupport::png_filled(3, 2, {9, 8, 7}));
  fs::create_symlink(picture, dir / "link.png");
  fs::create_directories(dir / "folder.png");
  ASSERT_EQ(std::system(("mkfifo '" + (dir / "p.png").string() + "'").c_str()), 0);
  tmp.write("limit.jpg", testsupport::jpeg_grey_of_size(16, 8, fileops::kPreviewMaxBytes));
  fs::resize_file(tmp.write("over.jpg", ""), fileops::kPreviewMaxBytes + 1);

  const std::vector<std::pair<std::string, std::string>> cases = {
      {(dir / "missing.txt").string(), "not previewable"},
      {(dir / "missing.png").string(), "unreadable file"},
      {(dir / "empty.PNG").string(), "file too large for preview"},
      {(dir / "link.png").string(), "unreadable file"},
      {(dir / "folder.png").string(), "file too large for preview"},
      {(dir / "p.png").string(), "file too large for preview"},  // a FIFO is never opened, so this answers at once
      {"relative/pic.gif", "unreadable file"},
      {(dir / "over.jpg").string(), "file too large for preview"},
  };
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    auto got = fileops::file_preview(path);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), error);
  }

  // The path is taken as sent: a blank after it hides the ending, one
  // before it makes it relative; neither is repaired into the picture.
  EXPECT_EQ(fileops::file_preview(picture.string() + " ").error(), "not previewable");
  EXPECT_EQ(fileops::file_preview(" " + picture.string()).error(), "unreadable file");
  auto small = fileops::file_preview(picture.string());
  ASSERT_TRUE(small);
  EXPECT_EQ(small->mime, "image/png");
  EXPECT_EQ(small->base64, platform::base64_encode(testsupport::png_filled(3, 2, {9, 8, 7})));
  ASSERT_EQ(fs::file_size(dir / "limit.jpg"), fileops::kPreviewMaxBytes);
  auto limit = fileops::file_preview((dir / "limit.jpg").string());
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->mime, "image/png");
  EXPECT_EQ(limit->base64, platform::base64_encode(testsupport::png_filled(16, 8, {128, 128, 128})));
}

// The page is handed a PNG thumbnail that fits kPreviewSide, never the
// file: whatever the kind the name or the bytes say, it decodes nothing.
TEST(Preview, GivesAThumbnailOfEachKind) {
  testsupport::TempDir tmp;
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"wide.PNG", testsupport::png_filled(512, 64, {200, 100, 50}), testsupport::png_filled(fileops::kPreviewSide, 16, {200, 100, 50})},
      {"grey.jpeg", testsupport::jpeg_grey(40, 24), testsupport::png_filled(40, 24, {128, 128, 128})},
      {"few-scans.jpg", testsupport::jpeg_grey(40, 24, 5), testsupport::png_filled(40, 24, {128, 128, 128})},
      {"dot.gif", testsupport::gif_frames(1, 1, 3, {0, 90, 250}), testsupport::png_filled(1, 1, {0, 90, 250})},
      {"tall.bmp", testsupport::bmp_filled(2, 600, {4, 5, 6}), testsupport::png_filled(1, fileops::kPreviewSide, {4, 5, 6})},
      // The content decides, not the name: a BMP named .jpg is a BMP.
      {"named-wrong.jpg", testsupport::bmp_filled(3, 3, {7, 7, 7}), testsupport::png_filled(3, 3, {7, 7, 7})},
  };
  for (const auto& [name, bytes, thumbnail] : cases) {
    SCOPED_TRACE(name);
    auto got = fileops::file_preview(tmp.write(name, bytes).string());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->mime, "image/png");
    EXPECT_EQ(got->base64, platform::base64_encode(thumbnail));
  }
}

// Camera photos of 36, 48 and 192 million pixels: a JPEG of one scan is
// decoded at 1/2 to 1/8 of its size, which is what the budget counts, so
// each gives its thumbnail. One of several scans holds every coefficient
// of the full picture while it decodes, and is counted at its full size.
TEST(Preview, CameraPhotosAreDecodedScaled) {
  testsupport::TempDir tmp;
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"36mp.jpg", testsupport::jpeg_grey(6000, 6000), testsupport::png_filled(128, 128, {128, 128, 128})},
      {"48mp.jpg", testsupport::jpeg_grey(8000, 6000), testsupport::png_filled(128, 96, {128, 128, 128})},
      {"192mp.jpg", testsupport::jpeg_grey(16000, 12000), testsupport::png_filled(128, 96, {128, 128, 128})},
  };
  for (const auto& [name, bytes, thumbnail] : cases) {
    SCOPED_TRACE(name);
    ASSERT_LE(bytes.size(), fileops::kPreviewMaxBytes);
    auto got = fileops::file_preview(tmp.write(name, bytes).string());
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->base64, platform::base64_encode(thumbnail));
  }
  auto progressive = fileops::file_preview(tmp.write("36mp-progressive.jpg", testsupport::jpeg_grey(6000, 6000, 2)).string());
  ASSERT_FALSE(progressive);
  EXPECT_EQ(progressive.error(), "file too large for preview");
}

// Photos as phones and cameras write them, of 3 to 30 MB: a file's size
// is no bar to its preview, while what the budget refuses on its header (a
// JPEG's scans, a GIF's frames, a side over the limit) is refused on a large
// file as on a small one.
TEST(Preview, LargeFilesAreJudgedByWhatTheyHold) {
  constexpr std::size_t kLarge = std::size_t{2} << 20;
  testsupport::TempDir tmp;
  const std::string grey = platform::base64_encode(testsupport::png_filled(128, 96, {128, 128, 128}));
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"48mp-12mb.jpg", testsupport::jpeg_grey_of_size(8000, 6000, std::size_t{12} << 20), grey},
      {"scans.jpg", testsupport::jpeg_grey(8, 8, 300000), "file too large for preview"},
      {"frames.gif", testsupport::gif_frames(1, 1, 200000, {}), "file too large for preview"},
      {"wide.jpg", testsupport::jpeg_grey_of_size(40000, 8, std::size_t{3} << 20), "file too large for preview"},
  };
  for (const auto& [name, bytes, expected] : cases) {
    SCOPED_TRACE(name);
    ASSERT_GT(bytes.size(), kLarge);
    auto got = fileops::file_preview(tmp.write(name, bytes).string());
    EXPECT_EQ(got ? got->base64 : got.error(), expected);
  }
}

// Small files that would cost the page's process gigabytes or minutes: a
// header of 20000 x 20000 pixels, a JPEG of a hundred thousand scans, a GIF
// of thousands of frames. Each is refused on its header, and a file that no
// picture decoder of ours reads is not previewed.
TEST(Preview, RefusesPicturesThatCostTooMuchToDecode) {
  testsupport::TempDir tmp;
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"huge.png", testsupport::png_claiming(20000, 20000), "file too large for preview"},
      {"scans.jpg", testsupport::jpeg_grey(8, 8, 100000), "file too large for preview"},
      {"frames.gif", testsupport::gif_frames(1, 1, 5000, {}), "file too large for preview"},
      {"drawing.png", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"/>)", "not previewable"},
      {"cut.png", testsupport::png_filled(8, 8, {}).substr(0, 40), "not previewable"},
      {"text.webp", "not a picture at all", "not previewable"},
  };
  for (const auto& [name, bytes, error] : cases) {
    SCOPED_TRACE(name);
    auto got = fileops::file_preview(tmp.write(name, bytes).string());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), error);
  }
}

}  // namespace
