/*
 * Builds JPEG, GIF, BMP, PNG and SVG files in memory as byte strings, and unpacks the pixels of
 * PNGs laid out as the program's own writer lays them out. The JPEG builders share one path: a
 * head with trivial Huffman tables, then scan headers each followed by zero bits, and the padded
 * variants splice their filler in right after the first marker. Literals that hold zero bytes are
 * given an explicit length, because a plain literal would be cut at the first zero.
 */
#include "support/picture_fixture.h"

#include <zlib.h>

#include <algorithm>

#include "engines/fileops/png.h"

namespace testsupport {

namespace picture_bytes {

// Only the low 16 bits are written, high byte first: 0x0102 gives 01 02.
void be16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}
void le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}
void le32(std::string& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}
std::uint32_t be32_at(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// One Huffman table holding a single code of one bit ("0") for `symbol`.
std::string one_code_table(unsigned char class_and_id, unsigned char symbol) {
  std::string out = "\xFF\xC4";
  // The segment length counts itself (2), the class byte (1), the sixteen code counts and the one
  // symbol: 20.
  be16(out, 2 + 1 + 16 + 1);
  out.push_back(static_cast<char>(class_and_id));
  // The first of the sixteen counts is for codes of one bit; the fifteen zeros after it say there
  // are no longer codes.
  out.push_back(1);
  out.append(15, '\0');
  out.push_back(static_cast<char>(symbol));
  return out;
}

// `bits` zero bits, the last byte filled with ones as a JPEG scan ends.
std::string zero_bits(std::size_t bits) {
  std::string out(bits / 8, '\0');
  // Ten bits give one zero byte, then 0xFF >> 2 = 0x3F: two zero bits and six ones. This last byte
  // is at most 0x7F, so it never looks like the start of a marker.
  if (bits % 8) out.push_back(static_cast<char>(0xFF >> (bits % 8)));
  return out;
}

// SOI, a quantisation table of ones, the frame and the two tables: a DC
// table whose one code means "no change" and an AC table whose one code
// ends the block, so every block of every scan is one or two zero bits.
std::string jpeg_head(std::uint32_t width, std::uint32_t height, bool progressive) {
  std::string out = "\xFF\xD8\xFF\xDB";
  be16(out, 2 + 1 + 64);
  out.push_back(0);
  out.append(64, '\x01');
  out += progressive ? "\xFF\xC2" : "\xFF\xC0";
  be16(out, 2 + 6 + 3);
  out.push_back(8);
  // A JPEG frame header names the height before the width.
  be16(out, height);
  be16(out, width);
  out += std::string("\x01\x01\x11\x00", 4);
  out += one_code_table(0x00, 0x00);
  out += one_code_table(0x10, 0x00);
  return out;
}

// `start` and `end` bound the coefficients the scan carries: 0 to 63 is a whole block, 0 to 0 the
// DC value alone.
std::string scan(unsigned char start, unsigned char end) {
  std::string out = "\xFF\xDA";
  be16(out, 2 + 1 + 2 + 3);
  out += std::string("\x01\x01\x00", 3);
  out.push_back(static_cast<char>(start));
  out.push_back(static_cast<char>(end));
  out.push_back(0);
  return out;
}

}  // namespace picture_bytes

std::string jpeg_grey(std::uint32_t width, std::uint32_t height, std::uint32_t dc_scans) {
  // Sizes are rounded up to whole 8 x 8 blocks: 20 x 9 gives 3 * 2 = 6. A baseline scan then takes
  // 12 bits, a DC and an end-of-block code per block, and a DC scan 6.
  const std::size_t blocks = std::size_t{(width + 7) / 8} * ((height + 7) / 8);
  std::string out = picture_bytes::jpeg_head(width, height, dc_scans > 0);
  if (dc_scans == 0) {
    out += picture_bytes::scan(0, 63) + picture_bytes::zero_bits(2 * blocks);
  } else {
    const std::string one = picture_bytes::scan(0, 0) + picture_bytes::zero_bits(blocks);
    out.reserve(out.size() + one.size() * dc_scans + 2);
    for (std::uint32_t i = 0; i < dc_scans; ++i) out += one;
  }
  return out + "\xFF\xD9";
}

// `bytes` must equal the size of the plain JPEG or exceed it by at least four, the cost of an
// empty comment; the subtraction below is unsigned.
std::string jpeg_grey_of_size(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  const std::string picture = jpeg_grey(width, height);
  std::string out = picture.substr(0, 2);  // SOI, then comments, then the rest
  // The 16-bit length field counts its own two bytes, which leaves 65533 for the text.
  constexpr std::size_t kMostComment = 0xFFFF - 2;
  std::size_t left = bytes - picture.size();
  while (left > 0) {
    // Each comment costs four bytes besides its text; never leave fewer than four.
    std::size_t text = std::min(kMostComment, left - 4);
    // With 65540 bytes left, a full comment would leave 3. Its text shrinks to 65529, which leaves
    // 7 for a last comment with 3 characters of text.
    if (left - 4 - text != 0 && left - 4 - text < 4) text -= 4;
    out += "\xFF\xFE";
    picture_bytes::be16(out, static_cast<std::uint32_t>(text + 2));
    out.append(text, 'c');
    left -= text + 4;
  }
  return out + picture.substr(2);
}

// The fill goes between the first marker and the next one, where a run of 0xFF is allowed. `bytes`
// must be no less than the plain JPEG's size.
std::string jpeg_grey_filled(std::uint32_t width, std::uint32_t height, std::size_t bytes) {
  const std::string picture = jpeg_grey(width, height);
  return picture.substr(0, 2) + std::string(bytes - picture.size(), '\xFF') + picture.substr(2);
}

std::string gif_frames(std::uint16_t width, std::uint16_t height, std::uint32_t frames, Rgb colour) {
  std::string out = "GIF89a";
  picture_bytes::le16(out, width);
  picture_bytes::le16(out, height);
  out += std::string("\x80\x00\x00", 3);  // a table of two colours
  out += {static_cast<char>(colour.r), static_cast<char>(colour.g), static_cast<char>(colour.b), 0, 0, 0};
  for (std::uint32_t i = 0; i < frames; ++i) {
    out += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);  // 1 x 1 at the top left
    // Codes are three bits wide, lowest bit first: 0x44 0x01 reads as 4 (clear), 0 (the colour)
    // and 5 (end).
    out += std::string("\x02\x02\x44\x01\x00", 5);  // clear, colour 0, end
  }
  return out + "\x3B";
}

std::string bmp_filled(std::uint32_t width, std::uint32_t height, Rgb colour) {
  // BMP rows are padded to a multiple of four bytes: a width of 3 takes 9 bytes, stored as 12.
  const std::uint32_t row = (width * 3 + 3) / 4 * 4;
  std::string out = "BM";
  // The pixels start at 54, after a file header of 14 bytes and an info header of 40.
  picture_bytes::le32(out, 54 + row * height);
  picture_bytes::le32(out, 0);
  picture_bytes::le32(out, 54);
  picture_bytes::le32(out, 40);
  picture_bytes::le32(out, width);
  picture_bytes::le32(out, height);
  picture_bytes::le16(out, 1);
  picture_bytes::le16(out, 24);
  for (int i = 0; i < 6; ++i) picture_bytes::le32(out, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    // BMP stores blue first.
    for (std::uint32_t x = 0; x < width; ++x) out += {static_cast<char>(colour.b), static_cast<char>(colour.g), static_cast<char>(colour.r)};
    out.append(row - width * 3, '\0');
  }
  return out;
}

std::string png_filled(std::uint32_t width, std::uint32_t height, Rgb colour) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < std::size_t{width} * height; ++i) rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, 255});
  const auto png = fileops::png_encode(width, height, rgba);
  return std::string(png.begin(), png.end());
}

std::string svg_blurred(std::uint32_t shapes) {
  std::string out = R"(<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512">)"
                    R"(<filter id="b"><feGaussianBlur stdDeviation="40"/></filter>)";
  // Centres wrap every 512 shapes, so circle 513 has cx 1. Each circle names the filter itself, so
  // the blur is applied per shape and not once to a group.
  for (std::uint32_t i = 0; i < shapes; ++i)
    out += R"(<circle cx=")" + std::to_string(i % 512) + R"svg(" cy="256" r="200" fill="#3080f0" filter="url(#b)"/>)svg";
  return out + "</svg>";
}

DecodedPng read_own_png(const std::string& bytes) {
  // Signature, IHDR (25 bytes with its length and sum), then one IDAT.
  constexpr std::size_t kIdatAt = 8 + 25;
  // The 12 bytes are the length, type and checksum of an IDAT, so the fields read below lie inside
  // the string. Checksums are not compared.
  if (bytes.size() < kIdatAt + 12 || bytes.compare(12, 4, "IHDR") != 0 || bytes.compare(kIdatAt + 4, 4, "IDAT") != 0) return {};
  DecodedPng out{picture_bytes::be32_at(bytes, 16), picture_bytes::be32_at(bytes, 20), {}};
  const std::uint32_t packed = picture_bytes::be32_at(bytes, kIdatAt);
  const std::size_t row = std::size_t{out.width} * 4;
  // Each packed row has a filter byte before its pixels, hence row + 1.
  std::vector<std::uint8_t> rows((row + 1) * out.height);
  uLongf length = rows.size();
  // `length` goes in as the room available and comes back as the bytes produced; fewer than the
  // header promises gives an empty result.
  if (uncompress(rows.data(), &length, reinterpret_cast<const Bytef*>(bytes.data() + kIdatAt + 8), packed) != Z_OK ||
      length != rows.size())
    return {};
  // Skips the filter byte and copies the rest unchanged, which gives true pixels only for rows
  // stored with filter 0. At width 2 a row is 8 bytes, so row 1 is bytes 10 to 17.
  for (std::uint32_t y = 0; y < out.height; ++y)
    out.rgba.insert(out.rgba.end(), rows.begin() + static_cast<long>(y * (row + 1) + 1), rows.begin() + static_cast<long>((y + 1) * (row + 1)));
  return out;
}

}  // namespace testsupport
