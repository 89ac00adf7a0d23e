// Picture files built byte by byte for the preview and icon tests: small
// sound ones of each kind, and ones that cost a decoder far more than their
// size (a JPEG of thousands of scans, a GIF of thousands of frames, an SVG
// of many blurred shapes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};

// A grey JPEG (every sample 128) of `width` x `height`. With `dc_scans` of 0
// it is baseline, one scan; otherwise progressive, made of that many scans
// of the same DC band (a decoder draws the picture once per scan).
std::string jpeg_grey(std::uint32_t width, std::uint32_t height, std::uint32_t dc_scans = 0);

// The JPEG above padded with comment segments to exactly `bytes` bytes.
std::string jpeg_grey_of_size(std::uint32_t width, std::uint32_t height, std::size_t bytes);

// The JPEG above padded with fill bytes (0xFF before a marker, which a
// decoder skips) to exactly `bytes` bytes.
std::string jpeg_grey_filled(std::uint32_t width, std::uint32_t height, std::size_t bytes);

// A GIF of `width` x `height` whose `frames` frames each paint its top left
// pixel in `colour`.
std::string gif_frames(std::uint16_t width, std::uint16_t height, std::uint32_t frames, Rgb colour);

// A 24-bit BMP of one colour.
std::string bmp_filled(std::uint32_t width, std::uint32_t height, Rgb colour);

// An opaque PNG of one colour, written by the program's own PNG writer.
std::string png_filled(std::uint32_t width, std::uint32_t height, Rgb colour);

// An SVG of `shapes` circles, each drawn through a Gaussian blur.
std::string svg_blurred(std::uint32_t shapes);

// The pixels of a PNG written by the program's own writer: width, height
// and RGBA rows; empty when the bytes are not such a file.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};
DecodedPng read_own_png(const std::string& bytes);

}  // namespace testsupport
