#include "engines/fileops/png.h"

#include <array>
#include <stdexcept>

namespace fileops {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;
constexpr std::uint32_t kAdlerModulus = 65521;
constexpr std::uint8_t kBitDepth = 8;
constexpr std::uint8_t kColourRgba = 6;
constexpr std::array<std::uint8_t, 2> kZlibHeader{0x78, 0x01};
constexpr std::uint8_t kStoredLastBlock = 0x01;
constexpr std::uint8_t kFilterNone = 0;
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

std::uint32_t png_crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ kCrcPolynomial : crc >> 1;
  }
  return ~crc;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : bytes) {
    a = (a + byte) % kAdlerModulus;
    b = (b + a) % kAdlerModulus;
  }
  return (b << 16) | a;
}

void png_write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  std::span<const std::uint8_t> covered(out.data() + type_at, out.size() - type_at);
  put_u32_be(out, png_crc32(covered));
}

std::vector<std::uint8_t> png_from_rgba(std::span<const std::uint8_t> rgba) {
  if (rgba.size() != kIconBytes) throw std::invalid_argument("icon pixels must be 16 x 16 RGBA");
  constexpr std::size_t kRowBytes = kIconSide * 4;
  std::vector<std::uint8_t> rows;
  rows.reserve(kIconSide * (kRowBytes + 1));
  for (std::size_t y = 0; y < kIconSide; ++y) {
    rows.push_back(kFilterNone);
    auto row = rgba.subspan(y * kRowBytes, kRowBytes);
    rows.insert(rows.end(), row.begin(), row.end());
  }

  std::vector<std::uint8_t> zlib(kZlibHeader.begin(), kZlibHeader.end());
  zlib.push_back(kStoredLastBlock);
  auto len = static_cast<std::uint16_t>(rows.size());
  put_u16_le(zlib, len);
  put_u16_le(zlib, static_cast<std::uint16_t>(~len));
  zlib.insert(zlib.end(), rows.begin(), rows.end());
  put_u32_be(zlib, adler32(rows));

  std::vector<std::uint8_t> header;
  put_u32_be(header, kIconSide);
  put_u32_be(header, kIconSide);
  header.insert(header.end(), {kBitDepth, kColourRgba, 0, 0, 0});

  std::vector<std::uint8_t> png(kSignature.begin(), kSignature.end());
  png.reserve(kIconPngBytes);
  png_write_chunk(png, "IHDR", header);
  png_write_chunk(png, "IDAT", zlib);
  png_write_chunk(png, "IEND", {});
  return png;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kBase64Alphabet[(v >> shift) & 0x3F];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t v = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
  out += kBase64Alphabet[(v >> 18) & 0x3F];
  out += kBase64Alphabet[(v >> 12) & 0x3F];
  out += rest == 2 ? kBase64Alphabet[(v >> 6) & 0x3F] : '=';
  out += '=';
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace fileops
