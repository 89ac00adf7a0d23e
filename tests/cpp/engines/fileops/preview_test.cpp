#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engines/fileops/png.h"
#include "engines/fileops/preview.h"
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
  auto picture = tmp.write("pic.png", "\x89PNG");
  fs::create_symlink(picture, dir / "link.png");
  fs::create_directories(dir / "folder.png");
  ASSERT_EQ(std::system(("mkfifo '" + (dir / "p.png").string() + "'").c_str()), 0);
  fs::resize_file(tmp.write("limit.jpg", ""), fileops::kPreviewMaxBytes);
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
  EXPECT_EQ(small->base64, "iVBORw==");
  auto limit = fileops::file_preview((dir / "limit.jpg").string());
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->mime, "image/jpeg");
  EXPECT_EQ(limit->base64, platform::base64_encode(std::string(fileops::kPreviewMaxBytes, '\0')));
}

}  // namespace
