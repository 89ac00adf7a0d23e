/*
 * Builds pictures in memory that cost far more to decode or draw than their structure suggests.
 * The helpers in hostile_bytes write integers in the byte order each format wants and compress
 * rows of zeros. png_grey_zeros() uses them for a PNG, which hostile_svgs() embeds as a data URL
 * in two of its files; the other SVGs rely on repetition or on filters. gif_hidden_frames() stands
 * apart and writes its GIF byte by byte.
 */
#include "support/hostile_pictures.h"

#include <zlib.h>

#include <stdexcept>

#include "engines/fileops/png.h"
#include "platform/base64.h"

namespace testsupport {

namespace hostile_bytes {

// Most significant byte first, as PNG wants: 20000 is 0x4E20 and becomes 00 00 4E 20.
void be32(std::vector<std::uint8_t>& to, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(v >> shift));
}
// Low byte first, as GIF wants; bits above the sixteenth are dropped. 300 is 0x012C and becomes 2C
// 01.
void le16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

// `rows` rows of `row_bytes` zero bytes, each after its filter byte,
// deflated a row at a time so the whole never sits in memory.
std::vector<std::uint8_t> deflated_zero_rows(std::uint32_t rows, std::size_t row_bytes) {
  z_stream z{};
  if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  std::vector<std::uint8_t> row(row_bytes + 1, 0);
  std::vector<std::uint8_t> out;
  std::vector<std::uint8_t> chunk(1 << 16);
  // Runs one pass more than there are rows: the extra pass has no input and tells deflate to
  // finish the stream.
  for (std::uint32_t r = 0; r <= rows; ++r) {
    const bool last = r == rows;
    z.next_in = row.data();
    z.avail_in = last ? 0 : static_cast<uInt>(row.size());
    int flush = last ? Z_FINISH : Z_NO_FLUSH;
    // An output buffer filled to the end may mean that deflate holds more, so it is called again
    // until it leaves room.
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

std::string base64(const std::string& bytes) { return platform::base64_encode(std::string_view(bytes)); }

}  // namespace hostile_bytes

std::string png_grey_zeros(std::uint32_t side) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  hostile_bytes::be32(header, side);
  hostile_bytes::be32(header, side);
  header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
  fileops::png_write_chunk(out, "IHDR", header);
  // One byte per pixel makes a row as many bytes as the side. A side of 20000 inflates to 20000 x
  // 20001 = 400,020,000 bytes, filter bytes included.
  fileops::png_write_chunk(out, "IDAT", hostile_bytes::deflated_zero_rows(side, side));
  fileops::png_write_chunk(out, "IEND", {});
  return std::string(out.begin(), out.end());
}

std::string gif_hidden_frames(std::uint16_t side, std::uint32_t frames) {
  std::string out = "GIF89a";
  hostile_bytes::le16(out, side);
  hostile_bytes::le16(out, side);
  // The length is given because the bytes hold zeros, at which a plain C string would end.
  out += std::string("\x80\x00\x00", 3);  // a global table of two colours
  out += std::string("\x00\x00\x00\xff\xff\xff", 6);
  // One frame of `side` x `side` whose data is a clear code and the end:
  // two-bit codes 4 and 5 in one byte.
  auto frame = [&] {
    out += '\x2C';
    hostile_bytes::le16(out, 0);
    hostile_bytes::le16(out, 0);
    hostile_bytes::le16(out, side);
    hostile_bytes::le16(out, side);
    out += '\x00';
    out += '\x02';                        // LZW minimum code size
    out += std::string("\x01\x2C\x00", 3);  // one sub-block: 100 101 (clear, end)
  };
  frame();
  out += '\x00';  // no block starts with this: the header walk ends here
  // These come on top of the frame already written, so the file holds frames + 1 in all.
  for (std::uint32_t i = 0; i < frames; ++i) frame();
  out += ';';
  return out;
}

std::vector<HostileFile> hostile_svgs() {
  const std::string head = R"x(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16">)x";
  std::vector<HostileFile> out;

  std::string kernel;
  // An order of 32 needs 32 x 32 = 1024 values, and each result pixel is a sum over as many
  // samples.
  for (int i = 0; i < 32 * 32; ++i) kernel += i ? " 1" : "1";
  out.push_back({"convolve.svg", head + R"x(<filter id="f"><feConvolveMatrix order="32" kernelMatrix=")x" + kernel +
                                     R"x("/></filter><rect width="16" height="16" filter="url(#f)"/></svg>)x"});

  const std::string huge = "data:image/png;base64," + hostile_bytes::base64(png_grey_zeros(20000));
  out.push_back({"feimage.svg", head + R"x(<filter id="f" x="0" y="0" width="1" height="1"><feImage xlink:href=")x" + huge +
                                    R"x("/></filter><rect width="16" height="16" filter="url(#f)"/></svg>)x"});

  // The entity's value stands in double quotes, so the markup inside uses single ones. &#60; turns
  // into < when the declaration is read, and &pic; then expands to an image element with the large
  // PNG.
  out.push_back({"entity.svg", R"x(<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY pic "&#60;image width='16' height='16' xlink:href=')x" +
                                   huge + R"x('/>">]>)x" + head + "&pic;</svg>"});

  out.push_back({"glyphs.svg", head + R"x(<text x="0" y="12" font-size="12">)x" + std::string(4'000'000, 'W') + "</text></svg>"});

  std::string circles = head + R"x(<style>circle{filter:url(#b)}</style><filter id="b"><feGaussianBlur stdDeviation="40"/></filter>)x";
  // The style rule gives every circle the blur without any filter attribute on the circle itself,
  // so there are 19,990 separate blurs.
  for (int i = 0; i < 19'990; ++i) circles += R"x(<circle cx="8" cy="8" r="8"/>)x";
  out.push_back({"css-filter.svg", circles + "</svg>"});

  std::string uses = head + R"x(<defs><rect id="u0" width="16" height="16" fill-opacity="0.01"/>)x";
  // Each level uses the one below ten times: u1 draws 10 rectangles, u2 100, and u8 10^8, from
  // only 80 use elements inside the groups. The slight opacity keeps each rectangle from hiding
  // those beneath it.
  for (int level = 1; level <= 8; ++level) {
    uses += "<g id=\"u" + std::to_string(level) + "\">";
    for (int i = 0; i < 10; ++i) uses += "<use xlink:href=\"#u" + std::to_string(level - 1) + "\"/>";
    uses += "</g>";
  }
  out.push_back({"use-chain.svg", uses + R"x(</defs><use xlink:href="#u8"/></svg>)x"});

  std::string path = head + R"x(<marker id="m" markerWidth="4" markerHeight="4"><circle cx="2" cy="2" r="2"/></marker><path marker-mid="url(#m)" d="M0 0)x";
  path.reserve(path.size() + 5'000'100);
  // A mid marker is drawn at each vertex but the first and last: 1,000,000 segments give 1,000,001
  // vertices and so 999,999 markers.
  for (int i = 0; i < 1'000'000; ++i) path += (i % 2) ? " l1 1" : " l-1 0";
  out.push_back({"marker.svg", path + R"x("/></svg>)x"});
  return out;
}

}  // namespace testsupport
