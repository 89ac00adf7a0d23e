// The program's own minimal PNG writer and Base64, for 16 x 16 icons: one
// stored (uncompressed) zlib block, so no compressor is needed and the image
// is always 1,108 bytes. Pure code; any thread.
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

// CRC-32 of the PNG standard (reflected 0xEDB88320), computed bit by bit.
std::uint32_t png_crc32(std::span<const std::uint8_t> bytes);

// Adler-32 of zlib (RFC 1950).
std::uint32_t adler32(std::span<const std::uint8_t> bytes);

// Appends length, type, data and the CRC over type and data.
void png_write_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

// The 16 x 16 RGBA pixels (exactly kIconBytes) as a PNG file.
std::vector<std::uint8_t> png_from_rgba(std::span<const std::uint8_t> rgba);

// Standard Base64 (A-Z a-z 0-9 + /, "=" padding); no bytes give "".
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

}  // namespace fileops
