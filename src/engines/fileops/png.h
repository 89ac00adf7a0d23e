// The program's own minimal PNG writer: 16 x 16 icons in one stored
// (uncompressed) zlib block, so the image is always 1,108 bytes, and
// thumbnails of any size compressed by zlib; the CRC-32 and Adler-32 sums
// come from zlib. Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fileops {

inline constexpr std::size_t kIconSide = 16;
inline constexpr std::size_t kIconBytes = kIconSide * kIconSide * 4;  // RGBA, rows from the top
inline constexpr std::size_t kIconPngBytes = 1108;

// Appends length, type, data and the CRC over type and data.
void png_write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

// The 16 x 16 RGBA pixels (exactly kIconBytes) as a PNG file.
std::vector<std::uint8_t> png_from_rgba(std::span<const std::uint8_t> rgba);

// `width` x `height` RGBA pixels (rows from the top) as a compressed PNG
// file. Throws std::invalid_argument when the pixels are not that many.
std::vector<std::uint8_t> png_encode(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);

}  // namespace fileops
