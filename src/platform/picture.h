// Pictures from files no one vouches for (a previewed photo, an icon a
// theme or a desktop entry names), decoded and scaled to a small size.
//
// The program itself never decodes one: decode_picture_apart hands the
// file's descriptor to a decoder process (vantorel-decoder) with hard limits
// of its own, so a file that crashes a decoding library, or makes it take
// gigabytes or minutes, ends that process and not the program. In the
// decoder, decode_picture does the work within a budget checked on what the
// file says of itself before a decoder sees it (picture_header.h): the kinds
// accepted, the pixels its header names, the scans of a JPEG, the frames of
// a GIF or WebP, the elements and filters of an SVG; the program checks the
// same first, as a cheap refusal. The decoder is then fed in chunks, and
// between chunks the time limit and the caller's stop are looked at.
//
// gdk-pixbuf decodes PNG, JPEG, GIF, BMP, XPM and (through librsvg) SVG, each
// by the loader of the kind read from the bytes, never by its own guess;
// libwebp decodes WebP. An SVG is drawn only when its file has been fed
// whole, so within the decoder its bound is the process's limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <vector>

#include "platform/picture_header.h"
#include "platform/small_file.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

// Pixels that the decodes in flight in one process hold between them (a
// decoder holds the full-size picture): a decode waits for room, up to its
// time limit. In the decoder process, which decodes one picture at a time,
// it bounds the one picture beside the address-space limit.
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
  busy,           // decode_picture_apart: every decoder was busy until the time limit
  ended,          // decode_picture_apart: the decoder crashed or overran a limit of its process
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

// Which decoders a request waits for: icons have theirs, so a row of file
// icons never waits behind a screenful of previews.
enum class DecoderLane { icon, preview };

// The picture in `file` (opened and read by open_small_regular_file),
// decoded in a decoder process (vantorel-decoder, found beside the running
// program) under hard limits: its address space, processor time, no new
// files or processes. `budget` is checked here on the header first, a cheap
// refusal; the decoder checks it again as it decodes. The budget's time
// limit bounds the whole request: the wait for a free decoder of its lane
// ("busy" when none came free) and the decode, past which the decoder is
// killed ("out_of_time", or "busy" when the request had waited over a tenth
// of the limit: the wait may have taken the time, not the file). A decoder
// that dies or overruns a limit gives "ended". Each failure of the decoder
// is logged with `name` (the file's path). Decoders stay for later
// requests; one that died or was killed is replaced on the next. Any
// thread; answers within the time limit.
std::expected<Picture, PictureRefusal> decode_picture_apart(const SmallFile& file, const std::string& name,
                                                            const PictureBudget& budget, std::uint32_t box, PictureFit fit,
                                                            DecoderLane lane, std::stop_token stop = {});

// The decoder program: beside the running program's own executable.
std::string picture_decoder_program();

// A loaded image's pixels as RGBA with 8-bit channels; none for another
// layout. The one conversion of gdk-pixbuf's pixels, whoever loaded them.
std::optional<Picture> pixbuf_picture(GdkPixbuf* pixbuf);

}  // namespace platform
