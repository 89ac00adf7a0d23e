// File-type icons drawn from the freedesktop icon theme without a toolkit:
// GIO names the icon of a content type or a file, the theme's folders
// (index.theme, its Inherits chain, then "hicolor") say which file holds it
// at a size, and gdk-pixbuf loads that file scaled to the size asked. Needs no
// display, so the headless driver draws the same icons as a window would
// without one. Any thread; blocks for the file reads.
#pragma once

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
// channels; an image without alpha becomes opaque. The one conversion for
// every icon, whoever looked it up.
std::optional<IconPixels> pixbuf_pixels(GdkPixbuf* pixbuf, unsigned side);

// The icon of the content type a file named `pseudo_name` would have (no
// file is read), or of a folder.
std::optional<IconPixels> content_type_icon(const std::string& pseudo_name, bool is_dir, unsigned side);

// The icon of the existing file at `path`, its content looked at as well.
std::optional<IconPixels> file_icon(const std::string& path, unsigned side);

// A desktop entry's Icon value: a theme icon name, or the absolute path of an image file.
std::optional<IconPixels> named_icon(const std::string& icon, unsigned side);

}  // namespace platform
