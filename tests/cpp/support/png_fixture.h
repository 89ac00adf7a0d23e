// Image files for the icon tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engines/fileops/png.h"

namespace testsupport {

// A PNG whose header names `width` x `height` pixels; the pixel data that
// follows is a token, since a sound reader stops at the header.
inline std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto be32 = [](std::vector<std::uint8_t>& to, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) to.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  std::vector<std::uint8_t> header;
  be32(header, width);
  be32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
  fileops::png_write_chunk(out, "IHDR", header);
  const std::vector<std::uint8_t> token = {0x78, 0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF};
  fileops::png_write_chunk(out, "IDAT", token);
  fileops::png_write_chunk(out, "IEND", {});
  return std::string(out.begin(), out.end());
}

}  // namespace testsupport
