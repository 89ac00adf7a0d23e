/*
 * Checks the two PNG encoders and the icon lookups built around a replaceable icon source.
 * png_from_rgba is held to a fixed byte layout, so its tests index straight into the output, while
 * png_encode is compressed and is checked by decoding it again. The icon test swaps the shared
 * source for SolidIcons, which records the names it is asked for, and has to put the earlier
 * source back when done.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "engines/fileops/icons.h"
#include "engines/fileops/png.h"
#include "platform/base64.h"
#include "support/picture_fixture.h"
#include "support/temp_dir.h"

namespace {

// PNG stores its integers big-endian. The bytes are widened before shifting because a byte
// promoted to int could overflow at 24 bits.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

std::string sha256_of(const std::vector<std::uint8_t>& bytes) {
  testsupport::TempDir dir;
  auto file = dir.path() / "icon.png";
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before sha256sum reads them.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string command = "sha256sum '" + file.string() + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  // 64 hex digits plus one zero byte that is never overwritten, so the result is terminated; it is
  // empty if the pipe does not open.
  std::array<char, 65> digest{};
  if (pipe) {
    (void)std::fread(digest.data(), 1, 64, pipe);
    pclose(pipe);
  }
  return digest.data();
}

TEST(Png, ZeroPixelIconIsTheFixedStoredImage) {
  std::vector<std::uint8_t> pixels(fileops::kIconBytes, 0);
  auto png = fileops::png_from_rgba(pixels);
  // An assertion that stops the test, since the fixed offsets below need the full length.
  ASSERT_EQ(png.size(), fileops::kIconPngBytes);
  EXPECT_EQ(std::vector<std::uint8_t>(png.begin(), png.begin() + 8),
            (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_EQ(be32(png, 8), 13u);
  EXPECT_EQ(be32(png, 16), 16u);
  // The IDAT length follows the 8-byte signature and the 25-byte IHDR chunk. 1,051 is 2 bytes of
  // zlib header, 5 of stored-block header, 1,040 of rows and 4 of Adler-32.
  EXPECT_EQ(be32(png, 33), 1051u);
  EXPECT_EQ(png[41], 0x78);
  EXPECT_EQ(png[42], 0x01);
  EXPECT_EQ(png[44], 0x10);  // LEN 1,040 little-endian
  EXPECT_EQ(png[45], 0x04);
  // A stored block repeats LEN as its one's complement: 0x0410 becomes 0xFBEF, low byte first.
  EXPECT_EQ(png[46], 0xEF);
  EXPECT_EQ(png[47], 0xFB);
  EXPECT_EQ(be32(png, 1104), 0xAE426082u) << "CRC of an empty IEND";
  std::string digest = sha256_of(png);
  EXPECT_EQ(digest.substr(0, 8), "2421830f");
  EXPECT_EQ(digest.substr(60), "b770");
}

TEST(Png, RowsCarryPixelsBehindAFilterByte) {
  std::vector<std::uint8_t> pixels(fileops::kIconBytes);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  auto png = fileops::png_from_rgba(pixels);
  for (std::size_t row = 0; row < fileops::kIconSide; ++row) {
    // Row data starts at 48, which is 41 for the IDAT data plus 2 and 5 header bytes; each row
    // takes 1 filter byte and 64 pixel bytes.
    std::size_t at = 48 + row * 65;
    EXPECT_EQ(png[at], 0);
    EXPECT_TRUE(std::equal(pixels.begin() + row * 64, pixels.begin() + row * 64 + 64, png.begin() + at + 1));
  }
  std::vector<std::uint8_t> rows(png.begin() + 48, png.begin() + 48 + 1040);
  // The checksum covers the filter bytes as well as the pixels, and sits right after the rows at
  // 48 + 1,040 = 1,088.
  EXPECT_EQ(be32(png, 1088), adler32(adler32(0L, Z_NULL, 0), rows.data(), static_cast<uInt>(rows.size())));
  EXPECT_THROW(fileops::png_from_rgba(std::vector<std::uint8_t>(10)), std::invalid_argument);
}

// An icon source that draws every icon in one colour, or gives none.
class SolidIcons : public fileops::IconSource {
 public:
  explicit SolidIcons(bool give) : give_(give) {}
  platform::IconAnswer type_icon(const std::string& name, bool) override {
    // Recorded before the give_ check, so a refused request is logged too.
    asked.push_back(name);
    if (!give_) return std::unexpected(platform::IconMiss::none);
    return std::vector<std::uint8_t>(fileops::kIconBytes, 0x7F);
  }
  platform::IconAnswer file_icon(const std::string&) override {
    if (!give_) return std::unexpected(platform::IconMiss::none);
    return std::vector<std::uint8_t>(fileops::kIconBytes, 0);
  }
  std::vector<std::string> asked;

 private:
  bool give_;
};

// Thumbnails of any size: the pixels come back as written, rows from the
// top; a count of pixels that is not width x height is refused.
TEST(Png, EncodesAnySizeCompressed) {
  std::vector<std::uint8_t> rgba;
  for (std::uint8_t i = 0; i < 3 * 2 * 4; ++i) rgba.push_back(static_cast<std::uint8_t>(i * 10));
  const auto png = fileops::png_encode(3, 2, rgba);
  const auto back = testsupport::read_own_png(std::string(png.begin(), png.end()));
  EXPECT_EQ(back.width, 3u);
  EXPECT_EQ(back.height, 2u);
  EXPECT_EQ(back.rgba, rgba);
  EXPECT_EQ(png[24], 8) << "8 bits a channel";
  EXPECT_EQ(png[25], 6) << "red, green, blue, alpha";

  const std::vector<std::uint8_t> flat(256 * 256 * 4, 7);
  // The flat picture is 262,144 bytes, so the result must stay below 13,107, which stored blocks
  // could not reach.
  EXPECT_LT(fileops::png_encode(256, 256, flat).size(), flat.size() / 20) << "compressed";
  // 3 x 3 pixels need 36 bytes and rgba holds 24. Below, 0 x 0 matches its empty buffer and is
  // still refused.
  EXPECT_THROW(fileops::png_encode(3, 3, rgba), std::invalid_argument);
  EXPECT_THROW(fileops::png_encode(0, 0, {}), std::invalid_argument);
}

TEST(Icons, PseudoNamesAndDataUrls) {
  auto previous = fileops::icon_source();
  auto source = std::make_shared<SolidIcons>(true);
  fileops::set_icon_source(source);
  // 1,368 characters are the base64 of 1,024 raw pixel bytes; a PNG of 1,108 bytes would give
  // 1,480. Only the data URL below carries a PNG.
  EXPECT_EQ(fileops::type_icon_base64("txt", false).value_or("").size(), 1368u);
  fileops::type_icon_base64("  report.pdf ", false);
  fileops::type_icon_base64(" \t", false);
  fileops::type_icon_base64("anything", true);
  // Outer blanks are trimmed, a blank name becomes file.unk, and the folder flag overrides
  // whatever name was given.
  EXPECT_EQ(source->asked, (std::vector<std::string>{"probe.txt", "probe.report.pdf", "file.unk", "folder"}));
  // A file's type comes from its own name only: a path whose last name is
  // blank ends in "/ ", which the shell would take for a folder's, and a
  // dot in a folder's name is no extension of the file.
  source->asked.clear();
  for (const char* path : {"/d/x.zip/ ", "/d/photos.iso/notes", "/d/a.PNG", "/d/"}) fileops::type_icon_base64(path, false);
  EXPECT_EQ(source->asked, (std::vector<std::string>{"file.unk", "probe.notes", "probe.a.PNG", "file.unk"}));
  auto url = fileops::file_icon_data_url("/bin/sh");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, "data:image/png;base64," + platform::base64_encode(fileops::png_from_rgba(std::vector<std::uint8_t>(1024, 0))));

  fileops::set_icon_source(std::make_shared<SolidIcons>(false));
  // Without an icon the type lookup still succeeds, with empty text, whereas the file lookup
  // yields no value.
  EXPECT_EQ(fileops::type_icon_base64("txt", false), "");
  EXPECT_FALSE(fileops::file_icon_data_url("/bin/sh"));
  // The source outlives this test, so later tests in the same process would otherwise get the one
  // that gives no icons.
  fileops::set_icon_source(previous);
}

}  // namespace
