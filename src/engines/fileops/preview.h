// Image previews: a picture file decoded apart (a decoder process with
// hard limits, platform/picture.h) and scaled to a thumbnail, handed out as
// a PNG. The page never decodes the file itself: a header that names
// 20000 x 20000 pixels, or a JPEG of a hundred thousand scans, is refused
// here, where the limits are known. Any thread; blocks for the read and the
// decode.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engines/fileops/decoder_texts.h"

namespace fileops {

// The largest file previewed: above the photos phones and cameras write
// (a few megabytes to a few tens). The page gets a thumbnail, never the
// file, and no process holds the file whole to preview it (its header is
// walked here a window at a time, the decoder is fed from the descriptor),
// so its size costs reading time; what its decode may cost is bounded by
// the budget below and the decoder's own limits (512 MiB of address space,
// its processor time, killed at kPreviewTimeLimit). A local disk reads a
// file this size in a fraction of that time.
inline constexpr std::uint64_t kPreviewMaxBytes = std::uint64_t{64} << 20;
// The thumbnail fits in kPreviewSide x kPreviewSide, its proportions kept.
inline constexpr std::uint32_t kPreviewSide = 128;
// What a previewed picture may cost to decode: its pixels (a full-size
// decode takes four bytes each), a JPEG's scans, a GIF's frames, the time.
inline constexpr std::uint64_t kPreviewMaxPixels = std::uint64_t{1} << 25;
inline constexpr std::uint32_t kPreviewMaxSide = 1u << 15;
inline constexpr std::uint32_t kPreviewMaxScans = 64;
inline constexpr std::uint32_t kPreviewMaxFrames = 256;
inline constexpr std::chrono::milliseconds kPreviewTimeLimit{5000};
inline constexpr std::string_view kNotPreviewable = "not previewable";
inline constexpr std::string_view kUnreadableFile = "unreadable file";
inline constexpr std::string_view kTooLargeForPreview = "file too large for preview";
inline constexpr std::string_view kPreviewBusy = kDecodersBusy;

// "image/png" for ".png", "image/jpeg" for ".jpg"/".jpeg", "image/gif",
// "image/bmp", "image/webp", in any letter case; none for anything else.
std::optional<std::string_view> preview_mime(std::string_view path);

struct Preview {
  std::string base64;  // of the thumbnail's PNG file
  std::string mime;    // "image/png"
};

// The checks in order: the ending ("not previewable"), the path check and
// a link ("unreadable file"), a folder or other non-file, an empty file or
// one over kPreviewMaxBytes ("file too large for preview"), the reading of
// its header ("unreadable file"), then the decode: content that is no PNG, JPEG, GIF, BMP or WebP,
// that its decoder rejects, or whose decode runs out of time, crashes the
// decoder or overruns its limits, is "not previewable"; a picture whose
// header names more than the budget is "file too large for preview"; every
// decoder at work on other pictures until the time limit (or killed or
// stopped from outside) is "busy"; no decoder that could be started is
// "picture decoder could not start".
std::expected<Preview, std::string> file_preview(std::string_view path, std::stop_token stop = {});

}  // namespace fileops
