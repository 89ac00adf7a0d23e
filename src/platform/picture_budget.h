// What a picture may cost to decode, how it is sized, and how a decode can
// end: plain types and one check, shared by the program (a cheap refusal
// before a decoder process is asked, picture.h) and the decoder process
// (src/decoder/), which checks again as it decodes. Plain; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <vector>

#include "platform/picture_header.h"

namespace platform {

struct PictureBudget {
  std::uint32_t formats = 0;  // picture_format_bit()s of the kinds accepted
  std::uint64_t max_pixels = 0;  // of the picture, and of a GIF's frames together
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
  unreadable,     // reading the file failed (an I/O error); says nothing of what it holds
  // decode_picture_apart only:
  busy,        // no decoder could take it within the time limit: all at work, or
               // killed or stopped from outside; says nothing of the file
  ended,       // the file made its decoder crash or overrun a limit of its process
  no_decoder,  // no decoder could be started (missing, not executable, no
               // sandbox on this system); says nothing of the file
};

// Whether `refusal` is what the file earns (kept as the file's answer), or
// says nothing of it (asked again next time).
constexpr bool is_verdict(PictureRefusal refusal) {
  return refusal != PictureRefusal::stopped && refusal != PictureRefusal::busy && refusal != PictureRefusal::no_decoder &&
         refusal != PictureRefusal::unreadable;
}

// How the decoded picture is sized: exactly box x box (an icon), or within
// box x box keeping its proportions and never enlarged (a thumbnail).
enum class PictureFit { square, within };

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows from the top; an opaque picture gets alpha 255
};

struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The size a picture of width x height is drawn at in `box` by `fit`.
PictureSize fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t box, PictureFit fit);

// The pixels a decoder holds to draw `header` into `box` by `fit`: the
// picture at full size (a GIF's frames together); a JPEG of one scan at the
// smallest of 1, 1/2, 1/4 and 1/8 of its size that is still no smaller than
// the size drawn, as its decoder scales while it decodes (a JPEG of several
// scans keeps every coefficient of the full picture until its last scan);
// an SVG at the box's size, which it is drawn at, and the pictures it
// holds at their full size.
std::uint64_t pixels_decoded(const PictureHeader& header, std::uint32_t box, PictureFit fit);

// The refusal, if any, that `header` earns under `budget` when drawn into
// `box` by `fit`: the budget's pixels are those decoded.
std::expected<void, PictureRefusal> check_budget(const PictureHeader& header, const PictureBudget& budget, std::uint32_t box,
                                                 PictureFit fit);

}  // namespace platform
