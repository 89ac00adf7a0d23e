// Image previews: the whole of a small picture file with its media type,
// chosen by the name's ending alone. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace fileops {

inline constexpr std::uint64_t kPreviewMaxBytes = 2 * 1024 * 1024;
inline constexpr std::string_view kNotPreviewable = "not previewable";
inline constexpr std::string_view kUnreadableFile = "unreadable file";
inline constexpr std::string_view kTooLargeForPreview = "file too large for preview";

// "image/png" for ".png", "image/jpeg" for ".jpg"/".jpeg", "image/gif",
// "image/bmp", "image/webp", in any letter case; none for anything else.
std::optional<std::string_view> preview_mime(std::string_view path);

struct Preview {
  std::string base64;
  std::string mime;
};

// The checks in order: the ending ("not previewable"), the path check and
// a link ("unreadable file"), a folder or other non-file, an empty file or
// one over 2 MiB ("file too large for preview"), then the read.
std::expected<Preview, std::string> file_preview(std::string_view path);

}  // namespace fileops
