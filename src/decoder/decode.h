// The decode itself: a picture's bytes to pixels scaled to a box, within a
// budget (platform/picture_budget.h) checked on what the file says of
// itself before a decoder sees it: the kinds accepted, the pixels its
// header names, the scans of a JPEG, the frames of a GIF or WebP, the
// elements and filters of an SVG. The decoder is then fed in chunks, and
// between chunks the time limit and the caller's stop are looked at. The
// file is read where it stands (platform/file_bytes.h): the walk holds a
// window of it and a decoder that reads as it goes (PNG, JPEG, GIF, BMP,
// SVG) is handed one chunk at a time, so a photo of tens of megabytes is
// never copied whole; only a WebP or an XPM, whose decoders take the file
// whole, is read into memory (at most the program's limit for the file,
// well inside the process's address space).
//
// Runs only in the decoder process (and in its tests and benchmarks): the
// program never decodes a picture itself. gdk-pixbuf decodes PNG, JPEG, GIF,
// BMP, XPM and (through librsvg) SVG, each by the loader of the kind read
// from the bytes, never by its own guess; libwebp decodes WebP. An SVG is
// drawn only when its file has been fed whole, so within the decoder its
// bound is the process's limits. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <stop_token>
#include <string_view>

#include "platform/picture_budget.h"

namespace decoder {

// Pixels that the decodes in flight in one process hold between them (a
// decoder holds the full-size picture): a decode waits for room, up to its
// time limit. In the decoder process, which decodes one picture at a time,
// it bounds the one picture beside the address-space limit.
inline constexpr std::uint64_t kPixelsInFlight = std::uint64_t{1} << 26;

// The picture in `bytes`, decoded within `budget` and sized to `box` by
// `fit`. A file that cannot be read, or not as its size says (it ended
// early or grew), is "unreadable" when its header cannot be read and "not a
// picture" afterwards.
std::expected<platform::Picture, platform::PictureRefusal> decode_picture(const platform::PictureBytes& bytes,
                                                                          const platform::PictureBudget& budget, std::uint32_t box,
                                                                          platform::PictureFit fit, std::stop_token stop = {});

// The same for bytes in memory (the tests and the benchmarks).
std::expected<platform::Picture, platform::PictureRefusal> decode_picture(std::string_view bytes, const platform::PictureBudget& budget,
                                                                          std::uint32_t box, platform::PictureFit fit,
                                                                          std::stop_token stop = {});

}  // namespace decoder
