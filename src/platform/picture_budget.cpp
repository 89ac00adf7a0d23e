/*
 * Works out the size a picture is drawn at and the pixels its decode holds, and refuses headers
 * that go beyond a budget. check_budget calls pixels_decoded, which for a JPEG of one scan calls
 * fitted_size to see how far the decoder may scale down. SVGs take a branch of their own, judged
 * by their elements, filters and embedded pictures. It works on header values alone and keeps no
 * state.
 */
#include "platform/picture_budget.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace budget_rules {

// The scales a JPEG decoder draws at, largest first: 1/8, 1/4, 1/2, whole.
constexpr std::uint32_t kJpegScales[] = {8, 4, 2, 1};

// Rounds up, so a partial block at the edge counts: 1001 by 8 gives 126.
std::uint32_t divided_up(std::uint32_t value, std::uint32_t by) { return (value + by - 1) / by; }

}  // namespace budget_rules

PictureSize fitted_size(std::uint32_t width, std::uint32_t height, std::uint32_t box, PictureFit fit) {
  if (fit == PictureFit::square || width == 0 || height == 0) return {box, box};
  if (width <= box && height <= box) return {width, height};
  const double scale = static_cast<double>(box) / std::max(width, height);
  // A long, thin picture keeps at least one pixel a side: 10000 x 10 in a box of 256 scales to 256
  // x 0.256, drawn as 256 x 1.
  auto side = [scale](std::uint32_t v) { return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(v * scale))); };
  return {side(width), side(height)};
}

std::uint64_t pixels_decoded(const PictureHeader& header, std::uint32_t box, PictureFit fit) {
  if (header.format == PictureFormat::svg) return std::uint64_t{box} * box + header.svg_image_pixels;
  // The larger of the two counts, since a GIF's frames together may exceed its canvas or fall
  // short of it.
  const std::uint64_t whole = std::max(std::uint64_t{header.width} * header.height, header.frame_pixels);
  if (header.format != PictureFormat::jpeg || header.scans != 1) return whole;
  const PictureSize drawn = fitted_size(header.width, header.height, box, fit);
  for (std::uint32_t by : budget_rules::kJpegScales) {
    const std::uint32_t width = budget_rules::divided_up(header.width, by);
    const std::uint32_t height = budget_rules::divided_up(header.height, by);
    // The first scale that covers the drawn size is the smallest: 4000 x 3000 within 256 is drawn
    // at 256 x 192, so 1/8 (500 x 375) does and 187500 pixels count, not 12 million.
    if (width >= drawn.width && height >= drawn.height) return std::uint64_t{width} * height;
  }
  // Reached when even the whole picture is smaller than the size drawn, as with 100 x 100 in a
  // square box of 256.
  return whole;
}

std::expected<void, PictureRefusal> check_budget(const PictureHeader& header, const PictureBudget& budget, std::uint32_t box,
                                                 PictureFit fit) {
  if ((budget.formats & picture_format_bit(header.format)) == 0) return std::unexpected(PictureRefusal::not_a_picture);
  if (header.format == PictureFormat::svg) {
    if (header.svg_elements > budget.max_svg_elements || header.svg_filters > budget.max_svg_filters || header.svg_images > 0)
      return std::unexpected(PictureRefusal::over_budget);
    // The pictures it holds are decoded whole, each within the budget of a picture.
    if (header.svg_image_side > budget.max_side || header.svg_image_scans > budget.max_scans ||
        header.svg_image_frames > budget.max_frames || pixels_decoded(header, box, fit) > budget.max_pixels)
      return std::unexpected(PictureRefusal::over_budget);
    return {};
  }
  // Must stay below the SVG branch: an SVG's header carries 0 x 0 and would be refused here.
  if (header.width == 0 || header.height == 0) return std::unexpected(PictureRefusal::not_a_picture);
  if (header.width > budget.max_side || header.height > budget.max_side || pixels_decoded(header, box, fit) > budget.max_pixels ||
      header.scans > budget.max_scans || header.frames > budget.max_frames)
    return std::unexpected(PictureRefusal::over_budget);
  return {};
}

}  // namespace platform
