/*
 * Turns the path of a picture file into a base64 PNG thumbnail or one of a few fixed error texts.
 * file_preview runs the cheap checks first, on the name, the path and the opened file, and only
 * then pays for the decode, whose raw pixels png_encode packs again. Failures reported by the
 * platform calls are reduced to those texts here.
 */
#include "engines/fileops/preview.h"

#include <array>
#include <utility>

#include "core/path_guard.h"
#include "engines/fileops/png.h"
#include "platform/base64.h"
#include "platform/picture.h"
#include "platform/small_file.h"

namespace fileops {

namespace {

// Endings must be lower case for the comparison below. Each begins with a dot, so no ending is the
// tail of another and their order does not matter.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kMimeByEnding{{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".bmp", "image/bmp"},
    {".webp", "image/webp"},
}};

constexpr std::string_view kThumbnailMime = "image/png";

// The side and pixel limits work together: 20000 x 20000 passes the side limit of 32,768, but its
// 400,000,000 pixels exceed the 33,554,432 allowed.
constexpr platform::PictureBudget kPreviewBudget{
    .formats = platform::picture_format_bit(platform::PictureFormat::png) |
               platform::picture_format_bit(platform::PictureFormat::jpeg) |
               platform::picture_format_bit(platform::PictureFormat::gif) |
               platform::picture_format_bit(platform::PictureFormat::bmp) |
               platform::picture_format_bit(platform::PictureFormat::webp),
    .max_pixels = kPreviewMaxPixels,
    .max_side = kPreviewMaxSide,
    .max_scans = kPreviewMaxScans,
    .max_frames = kPreviewMaxFrames,
    .time_limit = kPreviewTimeLimit,
};

bool ends_with_ascii_nocase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  auto tail = text.substr(text.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> preview_mime(std::string_view path) {
  for (const auto& [ending, mime] : kMimeByEnding)
    if (ends_with_ascii_nocase(path, ending)) return mime;
  return std::nullopt;
}

std::expected<Preview, std::string> file_preview(std::string_view path, std::stop_token stop) {
  // The type found by name only decides whether to go on. It is not passed to the decoder, and the
  // result carries kThumbnailMime, because a JPEG also comes back as a PNG.
  auto mime = preview_mime(path);
  if (!mime) return std::unexpected(std::string(kNotPreviewable));
  auto valid = guard::validate_user_path(path);
  if (!valid) return std::unexpected(std::string(kUnreadableFile));
  auto file = platform::open_small_regular_file(*valid, kPreviewMaxBytes);
  if (!file) {
    // Only the size failure has its own text; any other reason for not opening the file reads as
    // unreadable.
    bool too_large = file.error() == platform::SmallFileFailure::too_large;
    return std::unexpected(std::string(too_large ? kTooLargeForPreview : kUnreadableFile));
  }
  // From here on the validated path is used, not the caller's. The decoder works on the file
  // already opened, whose size was checked above.
  auto picture = platform::decode_picture_apart(*file, std::string(*valid), kPreviewBudget, kPreviewSide,
                                                platform::PictureFit::within, platform::DecoderLane::preview, std::move(stop));
  if (!picture) {
    switch (picture.error()) {
      case platform::PictureRefusal::over_budget: return std::unexpected(std::string(kTooLargeForPreview));
      case platform::PictureRefusal::busy: return std::unexpected(std::string(kPreviewBusy));
      case platform::PictureRefusal::no_decoder: return std::unexpected(std::string(kNoPictureDecoder));
      case platform::PictureRefusal::unreadable: return std::unexpected(std::string(kUnreadableFile));
      // A decode that ran out of its time or ended its decoder: the file is
      // what it is, and no picture comes of it.
      default: return std::unexpected(std::string(kNotPreviewable));
    }
  }
  // png_encode throws instead of returning an error, so this relies on the decoder giving exactly
  // width x height x 4 bytes and no zero side.
  auto png = png_encode(picture->width, picture->height, picture->rgba);
  return Preview{platform::base64_encode(png), std::string(kThumbnailMime)};
}

}  // namespace fileops
