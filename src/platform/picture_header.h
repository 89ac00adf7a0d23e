// What a picture file says about itself before a pixel is decoded: its kind
// from the first bytes, the size its header names, and the work a decoder
// would be handed (the scans of a JPEG, the frames of a GIF, the elements and
// filters of an SVG). Read by walking the file's own structure, which costs
// one pass over the bytes and no memory, so a budget can refuse a picture
// that would take gigabytes or minutes to decode. Plain parsing; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class PictureFormat : std::uint8_t { png, jpeg, gif, bmp, webp, svg, xpm };

// One bit per format, for a set of the formats a caller accepts.
constexpr std::uint32_t picture_format_bit(PictureFormat format) { return 1u << static_cast<unsigned>(format); }

struct PictureHeader {
  PictureFormat format = PictureFormat::png;
  // As the header names them; 0 x 0 for an SVG, which is drawn at the size asked.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Each scan of a JPEG makes the decoder pass over the whole image again
  // (a progressive file draws itself once per scan); 1 for the other kinds.
  std::uint32_t scans = 1;
  // Frames of a GIF or an animated WebP, and the pixels of a GIF's frames
  // together, which its decoder draws every one of (a frame may name a size
  // beyond the picture's own); width x height for a still picture.
  std::uint32_t frames = 1;
  std::uint64_t frame_pixels = 0;
  // SVG only: elements, uses of a filter (the costly part of drawing one)
  // and embedded pictures, which the drawing would decode without our budget.
  std::uint32_t svg_elements = 0;
  std::uint32_t svg_filters = 0;
  std::uint32_t svg_images = 0;
};

// The kind and the counts above; none when the bytes are no picture of
// these kinds, or its header is cut short. The file's name is not looked at.
std::optional<PictureHeader> read_picture_header(std::string_view bytes);

}  // namespace platform
