// File-type icons drawn from the freedesktop icon theme without a toolkit:
// GIO names the icon of a content type or a file, the theme's folders
// (index.theme, its Inherits chain, then "hicolor") say which file holds it
// at a size, and the picture decoder process (picture.h) draws that file
// scaled to the size asked: a theme's file is as untrusted as any other.
// Needs no display, so the headless driver and the window draw the same
// icons the same way. Any thread; blocks for the file reads and the decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace platform {

// The theme looked in when none is named (a window names the desktop's own).
inline constexpr const char* kFallbackIconTheme = "Adwaita";

// RGBA rows from the top, `side` x `side`.
using IconPixels = std::vector<std::uint8_t>;

// Why no icon was drawn: there is none (no icon was found, or its file
// gives none: kept for the file until it changes), or it could not be drawn
// now (every decoder was busy, or killed or stopped from outside), or no
// decoder could be started. The last two say nothing of the file.
enum class IconMiss { none, busy, no_decoder };
using IconAnswer = std::expected<IconPixels, IconMiss>;

// The icon of the content type a file named `pseudo_name` would have (no
// file is read), or of a folder.
IconAnswer content_type_icon(const std::string& pseudo_name, bool is_dir, unsigned side,
                             const std::string& theme = kFallbackIconTheme);

// The icon of the existing file at `path`, its content looked at as well.
IconAnswer file_icon(const std::string& path, unsigned side, const std::string& theme = kFallbackIconTheme);

// Most an image file may hold, in bytes and pixels a side, to be drawn as
// an icon: a file names its size in its header, and a decoder asked for
// 60000 x 60000 would take gigabytes before a pixel is scaled.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{8} << 20;
inline constexpr int kMaxImageSide = 1024;

// The image file at `path` scaled to `side` x `side`. The one reader of
// image files for icons: the path must name a regular file (a link is
// followed; a FIFO or a device is refused without waiting) of at most
// kMaxImageFileBytes, a PNG, JPEG, GIF, BMP, SVG or XPM within the icon
// budget (picture.h): at most kMaxImageSide pixels a side, few JPEG scans or
// GIF frames, a plain SVG, drawn in the decoder process within its limits
// and 2 s. None otherwise. What a file gave, an icon or none, is kept for
// the file's identity and stamps, so a file that crashed its decoder or ran
// out of time costs that once; "busy" and "no_decoder" are never kept.
IconAnswer image_file_icon(const std::string& path, unsigned side);

// A desktop entry's Icon value: a theme icon name (looked up in the theme;
// an ending .png, .svg or .xpm is dropped, as menus do; a name with a "/"
// is none, so it never reaches outside the theme's folders), or the
// absolute path of an image file (drawn by image_file_icon).
IconAnswer named_icon(const std::string& icon, unsigned side, const std::string& theme = kFallbackIconTheme);

}  // namespace platform
