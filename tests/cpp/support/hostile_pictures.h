// Picture files made to hurt whatever decodes them, generated on demand:
// each is small on disk and costs a decoding library a crash, gigabytes or
// minutes. Built here byte by byte, never kept as files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A PNG of `side` x `side` grey pixels that really holds them all (deflated
// zeros: some 400 KB for 20000 x 20000), so a decoder that believes its
// header allocates and fills the whole picture.
std::string png_grey_zeros(std::uint32_t side);

// A GIF whose header walk ends at a stray byte after its first frame, after
// which `frames` frames of `side` x `side` follow: a decoder that skips the
// stray byte draws every one of them.
std::string gif_hidden_frames(std::uint16_t side, std::uint32_t frames);

struct HostileFile {
  std::string name;
  std::string bytes;
};

// The SVGs: a convolution filter of order 32 (which makes the SVG library
// panic), a 20000 x 20000 PNG given to feImage as a data address, the same
// PNG in an <image> written as a character reference inside an entity, a
// text of 4 million glyphs, a style rule putting a blur on 19,990 circles,
// a chain of <use> that draws 10^8 shapes, and a marker on a path of a
// million vertices.
std::vector<HostileFile> hostile_svgs();

}  // namespace testsupport
