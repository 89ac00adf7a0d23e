// File-type icons drawn from the freedesktop icon theme without a toolkit:
// GIO names the icon of a content type or a file, the theme's folders
// (index.theme, its Inherits chain, then "hicolor") say which file holds it
// at a size, and gdk-pixbuf loads that file scaled to the size asked. Needs no
// display, so the headless driver draws the same icons as a window would
// without one. Any thread; blocks for the file reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform {

// The theme looked in first; a window asks GTK for the desktop's own.
inline constexpr const char* kFallbackIconTheme = "Adwaita";

// RGBA rows from the top, `side` x `side`; none when no icon was found or loaded.
using IconPixels = std::vector<std::uint8_t>;

// A loaded image's pixels when it is exactly `side` x `side` with 8-bit
// channels; an image without alpha becomes opaque (pixbuf_picture).
std::optional<IconPixels> pixbuf_pixels(GdkPixbuf* pixbuf, unsigned side);

// The icon of the content type a file named `pseudo_name` would have (no
// file is read), or of a folder.
std::optional<IconPixels> content_type_icon(const std::string& pseudo_name, bool is_dir, unsigned side);

// The icon of the existing file at `path`, its content looked at as well.
std::optional<IconPixels> file_icon(const std::string& path, unsigned side);

// Most an image file may hold, in bytes and pixels a side, to be drawn as
// an icon: a file names its size in its header, and a decoder asked for
// 60000 x 60000 would take gigabytes before a pixel is scaled.
inline constexpr std::size_t kMaxImageFileBytes = std::size_t{8} << 20;
inline constexpr int kMaxImageSide = 1024;

// The image file at `path` scaled to `side` x `side`. The one reader of
// image files for icons: the path must name a regular file (a FIFO or a
// device is refused without waiting, read_file's rule) of at most
// kMaxImageFileBytes, a PNG, JPEG, GIF, BMP, SVG or XPM within the icon
// budget (picture.h): at most kMaxImageSide pixels a side, few JPEG scans or
// GIF frames, a plain SVG, a decode of a bounded time. None otherwise.
std::optional<IconPixels> image_file_icon(const std::string& path, unsigned side);

// A desktop entry's Icon value: a theme icon name, or the absolute path of
// an image file (drawn by image_file_icon).
std::optional<IconPixels> named_icon(const std::string& icon, unsigned side);

}  // namespace platform
