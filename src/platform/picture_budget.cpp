#include "platform/picture_budget.h"

namespace platform {

std::expected<void, PictureRefusal> check_budget(const PictureHeader& header, const PictureBudget& budget) {
  if ((budget.formats & picture_format_bit(header.format)) == 0) return std::unexpected(PictureRefusal::not_a_picture);
  if (header.format == PictureFormat::svg) {
    if (header.svg_elements > budget.max_svg_elements || header.svg_filters > budget.max_svg_filters || header.svg_images > 0)
      return std::unexpected(PictureRefusal::over_budget);
    return {};
  }
  if (header.width == 0 || header.height == 0) return std::unexpected(PictureRefusal::not_a_picture);
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (header.width > budget.max_side || header.height > budget.max_side || pixels > budget.max_pixels ||
      header.frame_pixels > budget.max_pixels || header.scans > budget.max_scans || header.frames > budget.max_frames)
    return std::unexpected(PictureRefusal::over_budget);
  return {};
}

}  // namespace platform
