// File-type icons. The drawing is registered as an IconSource at start-up:
// the icon theme read without a toolkit (theme_icon_source), the desktop's
// own theme in the window, the fallback theme in the headless driver; every
// icon file is drawn in the picture decoder process, never in ours. Without
// a source every icon is "none". Any thread: a source guards its own state.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/theme_icons.h"

namespace fileops {

class IconSource {
 public:
  virtual ~IconSource() = default;
  // The 16 x 16 RGBA pixels (rows from the top) of the icon of the type that
  // a file of this name would have, or of a folder; nothing on disk is read.
  // Or why there is none (platform::IconMiss): none at all, or none now.
  virtual platform::IconAnswer type_icon(const std::string& pseudo_name, bool is_dir) = 0;
  // The same for an existing file, its content looked at as well.
  virtual platform::IconAnswer file_icon(const std::string& path) = 0;
  // The same for a desktop entry's Icon value: a theme icon name, or the
  // absolute path of an image file. A source that cannot draw them has none.
  virtual platform::IconAnswer named_icon(const std::string&) { return std::unexpected(platform::IconMiss::none); }
};

// The icons of the freedesktop icon theme `theme` (the fallback theme when
// empty) and what it inherits, found and drawn without a toolkit or a
// display (platform/theme_icons.h).
std::shared_ptr<IconSource> theme_icon_source(const std::string& theme = {});

// Registers the source (once, before commands run); a later call replaces it.
void set_icon_source(std::shared_ptr<IconSource> source);
std::shared_ptr<IconSource> icon_source();

// The name asked for: "folder" for a folder, "probe.<trimmed name>" (the
// name: the text after the path's last "/"), or "file.unk" when the trimmed
// name is empty.
std::string icon_pseudo_name(std::string_view path, bool is_dir);

// Base64 of the 1,024 icon bytes; "" when there is no icon. When it could
// not be drawn now (no verdict on the type: asked again next time), the
// text that says why: "busy" or "picture decoder could not start"
// (decoder_texts.h).
std::expected<std::string, std::string> type_icon_base64(std::string_view path, bool is_dir);

// "data:image/png;base64,..." of a 16 x 16 icon as a PNG, or why there is
// none: none at all, or none now (platform::IconMiss).
using IconUrl = std::expected<std::string, platform::IconMiss>;

// The file's own icon.
IconUrl file_icon_url(const std::string& path);
// The same, none for any miss.
std::optional<std::string> file_icon_data_url(const std::string& path);

// A desktop entry's Icon value: an icon theme name (a known image ending
// dropped), or the absolute path of an image file, drawn as the image it is
// and never looked at otherwise (see IconSource::named_icon).
IconUrl named_icon_url(const std::string& icon);

// What a miss says to the page: "" for no icon, else the text of why it
// could not be drawn now ("busy", "picture decoder could not start").
std::string_view icon_miss_text(platform::IconMiss miss);

}  // namespace fileops
