// WebP pictures for the picture tests, made with libwebp's encoder.
#pragma once

#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/picture_fixture.h"

namespace testsupport {

// A lossless WebP of one colour.
inline std::string webp_filled(int width, int height, Rgb colour) {
  std::vector<std::uint8_t> rgba;
  for (int i = 0; i < width * height; ++i) rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, 255});
  std::uint8_t* out = nullptr;
  const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &out);
  std::string bytes(reinterpret_cast<const char*>(out), size);
  WebPFree(out);
  return bytes;
}

}  // namespace testsupport
