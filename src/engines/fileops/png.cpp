/*
 * Builds PNG files in memory from RGBA pixels. Both entry points check the pixel count, put a
 * filter byte before each row, wrap the rows in a zlib stream and pass that to png_file, which
 * adds the signature and the three chunks. They differ only in the zlib step: png_from_rgba writes
 * the stream by hand without compressing, while png_encode leaves it to zlib.
 */
#include "engines/fileops/png.h"

#include <array>
#include <stdexcept>

#include <zlib.h>

namespace fileops {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourRgba = 6;
constexpr std::array<std::uint8_t, 2> kZlibHeader{0x78, 0x01};
constexpr std::uint8_t kStoredLastBlock = 0x01;
constexpr std::uint8_t kFilterNone = 0;

// Most significant byte first, as PNG wants its numbers and zlib its closing sum: 16 becomes 00 00
// 00 10.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

void png_write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  // The length counts the data alone, while the CRC below also covers the type, so the type's
  // position is remembered before it is appended.
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  std::span<const std::uint8_t> covered(out.data() + type_at, out.size() - type_at);
  put_u32_be(out, static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), covered.data(), static_cast<uInt>(covered.size()))));
}

namespace {

// Each row behind its filter byte, as the PNG's image data holds it.
std::vector<std::uint8_t> filtered_rows(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height) {
  // Four bytes a pixel: an icon row is 64 bytes, 65 with its filter byte. The reserve counts that
  // extra byte, so the vector does not grow inside the loop.
  const std::size_t row_bytes = width * 4;
  std::vector<std::uint8_t> rows;
  rows.reserve(height * (row_bytes + 1));
  for (std::size_t y = 0; y < height; ++y) {
    rows.push_back(kFilterNone);
    auto row = rgba.subspan(y * row_bytes, row_bytes);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  return rows;
}

std::vector<std::uint8_t> png_file(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> zlib) {
  std::vector<std::uint8_t> header;
  put_u32_be(header, width);
  put_u32_be(header, height);
  // With the two sizes this makes the 13 bytes IHDR must have. The zeros select the standard
  // compression, the standard filtering and no interlacing.
  header.insert(header.end(), {kBitDepth, kColourRgba, 0, 0, 0});
  std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
  png_write_chunk(png, "IHDR", header);
  png_write_chunk(png, "IDAT", zlib);
  png_write_chunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<std::uint8_t> png_from_rgba(std::span<const std::uint8_t> rgba) {
  if (rgba.size() != kIconBytes) throw std::invalid_argument("icon pixels must be 16 x 16 RGBA");
  const std::vector<std::uint8_t> rows = filtered_rows(rgba, kIconSide, kIconSide);
  std::vector<std::uint8_t> zlib(kZlibHeader.begin(), kZlibHeader.end());
  zlib.push_back(kStoredLastBlock);
  // An icon's rows take 16 x 65 = 1,040 bytes, which fits the 16-bit length of a stored block.
  // Above 65,535 the cast would cut the length, so larger icons would need several blocks.
  auto len = static_cast<std::uint16_t>(rows.size());
  put_u16_le(zlib, len);
  // Deflate wants the length again with its bits inverted, both low byte first: 1,040 is written
  // 10 04, then EF FB.
  put_u16_le(zlib, static_cast<std::uint16_t>(~len));
  zlib.insert(zlib.end(), rows.begin(), rows.end());
  put_u32_be(zlib, static_cast<std::uint32_t>(adler32(adler32(0L, Z_NULL, 0), rows.data(), static_cast<uInt>(rows.size()))));
  return png_file(kIconSide, kIconSide, zlib);
}

std::vector<std::uint8_t> png_encode(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
  if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4)
    throw std::invalid_argument("pixels must be width x height RGBA");
  const std::vector<std::uint8_t> rows = filtered_rows(rgba, width, height);
  // `packed` goes into compress2 as the room available and comes back as the bytes written, hence
  // the resize afterwards; without it the image data would end in unused zeros.
  uLongf packed = compressBound(static_cast<uLong>(rows.size()));
  std::vector<std::uint8_t> zlib(packed);
  if (compress2(zlib.data(), &packed, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib could not compress the pixels");
  zlib.resize(packed);
  return png_file(width, height, zlib);
}

}  // namespace fileops
