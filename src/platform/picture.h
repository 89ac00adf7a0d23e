// Pictures from files no one vouches for (a previewed photo, an icon a
// desktop entry names), decoded within a budget and scaled to a small size.
// The budget is checked on what the file says of itself before a decoder
// sees it (picture_header.h): the kinds accepted, the pixels its header
// names, the scans of a JPEG, the frames of a GIF or WebP, the elements and
// filters of an SVG. The decoder is then fed in chunks, and between chunks
// the time limit and the caller's stop are looked at. Decodes in flight
// hold at most kPixelsInFlight pixels between them (a decoder holds the
// full-size picture), so a screenful of previews, each within its budget,
// never adds up to gigabytes: a decode waits for room, up to its time limit,
// and then has its time limit for the decode itself.
//
// gdk-pixbuf decodes PNG, JPEG, GIF, BMP, XPM and (through librsvg) SVG, each
// by the loader of the kind read from the bytes, never by its own guess;
// libwebp decodes WebP. An SVG is drawn only when its file has been fed
// whole, so its bound is its structure, not the time limit. Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "platform/picture_header.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

inline constexpr std::uint64_t kPixelsInFlight = std::uint64_t{1} << 26;

struct PictureBudget {
  std::uint32_t formats = 0;  // picture_format_bit()s of the kinds accepted
  std::uint64_t max_pixels = 0;  // of the picture, and of a GIF's frames together; at most kPixelsInFlight
  std::uint32_t max_side = 0;
  std::uint32_t max_scans = 0;
  std::uint32_t max_frames = 0;
  std::uint32_t max_svg_elements = 0;
  std::uint32_t max_svg_filters = 0;
  std::chrono::milliseconds time_limit{0};
};

enum class PictureRefusal {
  not_a_picture,  // no accepted kind, a broken file, or the decoder failed
  over_budget,    // the header names more than the budget allows
  out_of_time,    // no room among the decodes in flight, or the decode's time ran out
  stopped,        // the caller's stop was requested
};

// How the decoded picture is sized: exactly box x box (an icon), or within
// box x box keeping its proportions and never enlarged (a thumbnail).
enum class PictureFit { square, within };

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top; an opaque picture gets alpha 255
};

// The refusal, if any, that `header` earns under `budget`.
std::expected<void, PictureRefusal> check_budget(const PictureHeader& header, const PictureBudget& budget);

// The picture in `bytes`, decoded within `budget` and sized to `box` by `fit`.
std::expected<Picture, PictureRefusal> decode_picture(std::string_view bytes, const PictureBudget& budget,
                                                      std::uint32_t box, PictureFit fit, std::stop_token stop = {});

// A loaded image's pixels as RGBA with 8-bit channels; none for another
// layout. The one conversion of gdk-pixbuf's pixels, whoever loaded them.
std::optional<Picture> pixbuf_picture(GdkPixbuf* pixbuf);

}  // namespace platform
