#include "platform/picture_header.h"

#include <algorithm>
#include <cstddef>

namespace platform {

// Named, not anonymous: files of a library share a compile unit.
namespace header_walk {

using Bytes = std::string_view;

std::uint32_t be16(Bytes b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at])} << 8) | static_cast<unsigned char>(b[at + 1]);
}
std::uint32_t be32(Bytes b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }
std::uint32_t le16(Bytes b, std::size_t at) {
  return (std::uint32_t{static_cast<unsigned char>(b[at + 1])} << 8) | static_cast<unsigned char>(b[at]);
}
std::uint32_t le24(Bytes b, std::size_t at) { return (std::uint32_t{static_cast<unsigned char>(b[at + 2])} << 16) | le16(b, at); }
std::uint32_t le32(Bytes b, std::size_t at) { return (le16(b, at + 2) << 16) | le16(b, at); }
unsigned char byte(Bytes b, std::size_t at) { return static_cast<unsigned char>(b[at]); }

PictureHeader still(PictureFormat format, std::uint32_t width, std::uint32_t height) {
  PictureHeader out;
  out.format = format;
  out.width = width;
  out.height = height;
  out.frame_pixels = std::uint64_t{width} * height;
  return out;
}

std::optional<PictureHeader> png_header(Bytes b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return still(PictureFormat::png, be32(b, 16), be32(b, 20));
}

// The markers of a JPEG in order. A scan's entropy-coded data runs to the
// next marker that is neither a stuffed zero, a restart marker nor fill.
std::optional<PictureHeader> jpeg_header(Bytes b) {
  PictureHeader out = still(PictureFormat::jpeg, 0, 0);
  out.scans = 0;
  bool sized = false;
  std::size_t at = 2;
  while (at + 1 < b.size()) {
    if (byte(b, at) != 0xFF) { ++at; continue; }
    const unsigned char marker = byte(b, at + 1);
    at += 2;
    if (marker == 0xFF) { --at; continue; }
    if (marker == 0xD9) break;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8) || marker == 0x00) continue;
    if (at + 2 > b.size()) break;
    const std::size_t end = at + be16(b, at);
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && !sized && at + 7 <= b.size()) {
      out.height = be16(b, at + 3);
      out.width = be16(b, at + 5);
      sized = true;
    }
    at = end;
    if (marker != 0xDA) continue;
    ++out.scans;
    while (at + 1 < b.size()) {
      const unsigned char next = byte(b, at + 1);
      if (byte(b, at) == 0xFF && next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
      ++at;
    }
  }
  if (!sized) return std::nullopt;
  out.frame_pixels = std::uint64_t{out.width} * out.height;
  return out;
}

// Skips a run of GIF sub-blocks (a length byte, that many bytes, until a
// zero length); the position after it, or none when the file ends first.
std::optional<std::size_t> skip_sub_blocks(Bytes b, std::size_t at) {
  while (at < b.size()) {
    const std::size_t length = byte(b, at);
    at += 1 + length;
    if (length == 0) return at;
  }
  return std::nullopt;
}

std::size_t colour_table_bytes(unsigned char flags) { return (flags & 0x80) ? 3u * (2u << (flags & 0x07)) : 0; }

std::optional<PictureHeader> gif_header(Bytes b) {
  if (b.size() < 13) return std::nullopt;
  PictureHeader out = still(PictureFormat::gif, le16(b, 6), le16(b, 8));
  out.frames = 0;
  out.frame_pixels = 0;
  std::size_t at = 13 + colour_table_bytes(byte(b, 10));
  while (at < b.size()) {
    const unsigned char kind = byte(b, at);
    std::optional<std::size_t> next;
    if (kind == 0x21 && at + 1 < b.size()) {
      next = skip_sub_blocks(b, at + 2);
    } else if (kind == 0x2C && at + 10 <= b.size()) {
      ++out.frames;
      out.frame_pixels += std::uint64_t{le16(b, at + 5)} * le16(b, at + 7);
      next = skip_sub_blocks(b, at + 10 + colour_table_bytes(byte(b, at + 9)) + 1);
    }
    if (!next) break;  // the trailer, or a file cut short: what came before is what a decoder sees
    at = *next;
  }
  return out;
}

std::optional<PictureHeader> bmp_header(Bytes b) {
  if (b.size() < 26) return std::nullopt;
  const std::uint32_t info = le32(b, 14);
  if (info == 12) return still(PictureFormat::bmp, le16(b, 18), le16(b, 20));
  if (info < 40) return std::nullopt;
  const auto width = static_cast<std::int32_t>(le32(b, 18));
  const auto height = static_cast<std::int32_t>(le32(b, 22));
  const auto side = [](std::int32_t v) { return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v); };
  return still(PictureFormat::bmp, side(width), side(height));
}

// A WebP is a RIFF file of chunks: a still picture's "VP8 " or "VP8L", or
// "VP8X" with the canvas size and then one "ANMF" chunk per frame.
std::optional<PictureHeader> webp_header(Bytes b) {
  std::optional<PictureHeader> out;
  std::uint32_t frames = 0;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const Bytes type = b.substr(at, 4);
    const std::uint32_t length = le32(b, at + 4);
    const std::size_t data = at + 8;
    if (!out && type == "VP8X" && data + 10 <= b.size()) {
      out = still(PictureFormat::webp, le24(b, data + 4) + 1, le24(b, data + 7) + 1);
    } else if (!out && type == "VP8 " && data + 10 <= b.size()) {
      out = still(PictureFormat::webp, le16(b, data + 6) & 0x3FFF, le16(b, data + 8) & 0x3FFF);
    } else if (!out && type == "VP8L" && data + 5 <= b.size()) {
      const std::uint32_t bits = le32(b, data + 1);
      out = still(PictureFormat::webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    } else if (type == "ANMF") {
      ++frames;
    }
    at = data + length + (length & 1);
  }
  if (out && frames > 0) out->frames = frames;
  return out;
}

std::uint32_t count(Bytes text, Bytes what) {
  std::uint32_t n = 0;
  for (std::size_t at = text.find(what); at != Bytes::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

bool name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'; }

// Tags named "image", with or without a namespace prefix ("<svg:image").
std::uint32_t image_tags(Bytes b) {
  std::uint32_t n = 0;
  for (std::size_t at = b.find("image"); at != Bytes::npos; at = b.find("image", at + 1)) {
    std::size_t before = at;
    if (before > 0 && b[before - 1] == ':')
      for (--before; before > 0 && name_char(b[before - 1]);) --before;
    if (before > 0 && b[before - 1] == '<') ++n;
  }
  return n;
}

std::optional<PictureHeader> svg_header(Bytes b) {
  PictureHeader out = still(PictureFormat::svg, 0, 0);
  for (std::size_t at = b.find('<'); at != Bytes::npos; at = b.find('<', at + 1)) {
    const unsigned char next = at + 1 < b.size() ? byte(b, at + 1) : 0;
    if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) ++out.svg_elements;
  }
  out.svg_filters = count(b, "filter");
  out.svg_images = image_tags(b);
  return out;
}

// An XPM's first quoted string holds "<width> <height> <colours> <chars per pixel>".
std::optional<PictureHeader> xpm_header(Bytes b) {
  const std::size_t quote = b.find('"');
  if (quote == Bytes::npos) return std::nullopt;
  std::uint64_t values[2] = {0, 0};
  std::size_t at = quote + 1;
  for (auto& value : values) {
    while (at < b.size() && b[at] == ' ') ++at;
    if (at >= b.size() || b[at] < '0' || b[at] > '9') return std::nullopt;
    for (; at < b.size() && b[at] >= '0' && b[at] <= '9' && value <= UINT32_MAX; ++at) value = value * 10 + (b[at] - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return still(PictureFormat::xpm, static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]));
}

// An SVG is text whose first tag, after blanks, an XML declaration,
// comments or a doctype, may be anything; it must hold an <svg> element.
bool looks_like_svg(Bytes b) {
  std::size_t at = b.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < b.size() && (b[at] == ' ' || b[at] == '\t' || b[at] == '\r' || b[at] == '\n')) ++at;
  return at < b.size() && b[at] == '<' && b.find("<svg") != Bytes::npos;
}

}  // namespace header_walk

std::optional<PictureHeader> read_picture_header(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return header_walk::png_header(bytes);
  if (bytes.starts_with("\xFF\xD8\xFF")) return header_walk::jpeg_header(bytes);
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return header_walk::gif_header(bytes);
  if (bytes.starts_with("BM")) return header_walk::bmp_header(bytes);
  if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") return header_walk::webp_header(bytes);
  if (bytes.starts_with("/* XPM */")) return header_walk::xpm_header(bytes);
  if (header_walk::looks_like_svg(bytes)) return header_walk::svg_header(bytes);
  return std::nullopt;
}

}  // namespace platform
