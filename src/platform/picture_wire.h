// What the program and its picture decoder (vantorel-decoder) say to each
// other over the one socket between them. Fixed-size records, so neither
// side parses anything the other could shape: the decoder says hello once
// it has locked itself down; the program sends a request with the file's
// descriptor beside it, the decoder answers with a head that echoes the
// request's serial and, for a picture, exactly width x height x 4 bytes of
// RGBA, and nothing more until the next request. Read by the
// program's side (platform/linux/picture_apart.cpp) and the decoder (src/decoder/).
#pragma once

#include <cstdint>

namespace platform::picture_wire {

inline constexpr std::uint32_t kRequestMagic = 0x51445456;  // "VTDQ"
inline constexpr std::uint32_t kReplyMagic = 0x52445456;    // "VTDR"
inline constexpr std::uint32_t kHelloMagic = 0x48445456;    // "VTDH"
// The largest box a request may ask: what the program draws is an icon or a
// thumbnail, and the answer's size follows from it.
inline constexpr std::uint32_t kMaxBox = 1024;

// Sent once, before any answer, by a decoder that has started and locked
// itself down: a decoder that ends before saying it could not start.
struct Hello {
  std::uint32_t magic = kHelloMagic;
  std::uint32_t reserved = 0;
};

struct Request {
  std::uint32_t magic = kRequestMagic;
  std::uint32_t box = 0;
  std::uint32_t fit = 0;  // PictureFit
  std::uint32_t formats = 0;
  std::uint64_t max_pixels = 0;
  std::uint32_t max_side = 0;
  std::uint32_t max_scans = 0;
  std::uint32_t max_frames = 0;
  std::uint32_t max_svg_elements = 0;
  std::uint32_t max_svg_filters = 0;
  std::uint32_t time_limit_ms = 0;
  std::uint64_t file_bytes = 0;  // the size the program saw; the decoder reads no more
  // Drawn at random for each request and echoed by its answer: an answer
  // sent unasked cannot know the serial of the request that follows.
  std::uint64_t serial = 0;
};

enum class Status : std::uint32_t { picture = 0, not_a_picture = 1, over_budget = 2, out_of_time = 3 };

struct ReplyHead {
  std::uint32_t magic = kReplyMagic;
  Status status = Status::not_a_picture;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The decoder ends after this answer (its processor time is nearly spent):
  // the program starts another for the next request.
  std::uint32_t last = 0;
  std::uint32_t reserved = 0;
  std::uint64_t serial = 0;  // the request's
};

}  // namespace platform::picture_wire
