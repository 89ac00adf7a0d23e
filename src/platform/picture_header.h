// What a picture file says about itself before a pixel is decoded: its kind
// from the first bytes, the size its header names, and the work a decoder
// would be handed (the scans of a JPEG, the frames of a GIF, the elements and
// filters of an SVG). Read by walking the file's own structure, which costs
// one pass over the bytes and one window of them in memory, whatever the
// file's size, so a budget can refuse a picture that would take gigabytes or
// minutes to decode. Plain parsing; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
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
  // SVG only: elements, uses of a filter (the costly part of drawing one),
  // and pictures of <image> (or <feImage>) elements that cannot be
  // weighed: taken from elsewhere (a file, an address) or not readable as
  // written, or entities holding markup, which the drawing would fetch or
  // decode without our budget.
  std::uint32_t svg_elements = 0;
  std::uint32_t svg_filters = 0;
  std::uint32_t svg_images = 0;
  // SVG only: the pictures its <image> and <feImage> elements hold as data addresses,
  // which the drawing decodes whole: their pixels together (each at its
  // full size, a GIF's frames together), their widest side, most scans and
  // most frames.
  std::uint64_t svg_image_pixels = 0;
  std::uint32_t svg_image_side = 0;
  std::uint32_t svg_image_scans = 0;
  std::uint32_t svg_image_frames = 0;
};

// A picture file's bytes, read where they stand: `read` puts up to `length`
// bytes from `offset` into `into` and answers how many (0 at the end of the
// file, which comes before `size` when the file shrank), or -1 when the read
// failed. file_bytes.h reads an open file; bytes_in_memory reads a buffer.
struct PictureBytes {
  std::uint64_t size = 0;
  std::function<std::int64_t(std::uint64_t offset, char* into, std::size_t length)> read;
};

// `bytes` as a PictureBytes; the buffer must outlive it.
PictureBytes bytes_in_memory(std::string_view bytes);

// What the walk holds of a file at once: it reads a window of this many
// bytes at a time, and moves it as it goes.
inline constexpr std::size_t kHeaderWindow = 64 * 1024;

enum class HeaderMiss {
  not_a_picture,  // no picture of these kinds, or its header is cut short
  unreadable,     // a read failed
  out_of_time,    // the walk's deadline passed before it was done
  stopped,        // the caller's stop was requested
};

// When a walk gives up: past `deadline`, or once `stop` is requested. Both
// are looked at before each window is read, so a file of any size (a JPEG
// of megabytes of fill bytes) costs at most one window past either.
struct WalkLimit {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::stop_token stop;
};

// The kind and the counts above, read a window at a time within `limit`.
// The file's name is not looked at. A file that ends before its size is
// walked as far as it goes.
std::expected<PictureHeader, HeaderMiss> read_picture_header(const PictureBytes& bytes, const WalkLimit& limit = {});

// The same for bytes in memory; none for either miss.
std::optional<PictureHeader> read_picture_header(std::string_view bytes);

}  // namespace platform
