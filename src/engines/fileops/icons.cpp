/*
 * Answers icon requests by passing them to one registered source and encoding the pixels it
 * returns. Each request takes its own reference to the source, asks it for raw RGBA, checks the
 * length, and then encodes: type icons as base64 of the bare pixels, file and named icons as a PNG
 * data URL. A miss keeps its reason on the way out, so callers can tell "no icon" from "could not
 * be drawn now"; file_icon_data_url alone drops it. Until a source is set, every request ends as
 * "no icon".
 */
#include "engines/fileops/icons.h"

#include <mutex>

#include "engines/fileops/decoder_texts.h"
#include "engines/fileops/png.h"
#include "platform/base64.h"
#include "platform/theme_icons.h"
#include "core/text.h"

namespace fileops {

namespace {

constexpr std::string_view kFolderName = "folder";
constexpr std::string_view kProbePrefix = "probe.";
constexpr std::string_view kUnknownName = "file.unk";
constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";

// Guards only the pointer below. Drawing happens after the lock is released, so a slow icon does
// not hold up other requests, and a source must cope with concurrent calls.
std::mutex source_mutex;
std::shared_ptr<IconSource> registered;

constexpr unsigned kSide = static_cast<unsigned>(kIconSide);

// Its only state is the theme name, fixed at construction, so calls from several threads need no
// lock here.
class ThemeIconSource : public IconSource {
 public:
  explicit ThemeIconSource(std::string theme) : theme_(std::move(theme)) {}
  platform::IconAnswer type_icon(const std::string& pseudo_name, bool is_dir) override {
    return platform::content_type_icon(pseudo_name, is_dir, kSide, theme_);
  }
  platform::IconAnswer file_icon(const std::string& path) override { return platform::file_icon(path, kSide, theme_); }
  platform::IconAnswer named_icon(const std::string& icon) override { return platform::named_icon(icon, kSide, theme_); }

 private:
  const std::string theme_;
};

}  // namespace

std::shared_ptr<IconSource> theme_icon_source(const std::string& theme) {
  return std::make_shared<ThemeIconSource>(theme.empty() ? std::string(platform::kFallbackIconTheme) : theme);
}

void set_icon_source(std::shared_ptr<IconSource> source) {
  std::lock_guard lock(source_mutex);
  registered = std::move(source);
}

// Returns a counted reference, not a plain pointer: a request already drawing keeps its source
// alive even if set_icon_source replaces it meanwhile.
std::shared_ptr<IconSource> icon_source() {
  std::lock_guard lock(source_mutex);
  return registered;
}

std::string icon_pseudo_name(std::string_view path, bool is_dir) {
  if (is_dir) return std::string(kFolderName);
  // A file's type is judged by its own name, the text after the last "/":
  // the shell takes a name that ends in "/" for a folder's, and a path
  // whose last name is blank ("/d/ ") would end in one once trimmed.
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::string_view trimmed = text::trim_unicode_ws(path);
  if (trimmed.empty()) return std::string(kUnknownName);
  return std::string(kProbePrefix).append(trimmed);
}

std::expected<std::string, std::string> type_icon_base64(std::string_view path, bool is_dir) {
  auto source = icon_source();
  if (!source) return std::string();
  auto pixels = source->type_icon(icon_pseudo_name(path, is_dir), is_dir);
  // Only the two passing failures become errors. A plain miss leaves the switch and returns the
  // empty string, which callers read as a final "no icon".
  if (!pixels) {
    switch (pixels.error()) {
      case platform::IconMiss::busy: return std::unexpected(std::string(kDecodersBusy));
      case platform::IconMiss::no_decoder: return std::unexpected(std::string(kNoPictureDecoder));
      case platform::IconMiss::none: break;
    }
    return std::string();
  }
  // Pixels of another length would be read with the wrong row width, so they count as no icon. The
  // expected length is 16 x 16 pixels of 4 bytes, 1,024 in all.
  if (pixels->size() != kIconBytes) return std::string();
  return platform::base64_encode(*pixels);
}

namespace {

// Shared last step of the file and named icons: a miss passes through with its reason, and the
// length is checked before the PNG is built from the pixels.
IconUrl data_url(const platform::IconAnswer& pixels) {
  if (!pixels) return std::unexpected(pixels.error());
  if (pixels->size() != kIconBytes) return std::unexpected(platform::IconMiss::none);
  return std::string(kPngDataUrlPrefix) + platform::base64_encode(png_from_rgba(*pixels));
}

}  // namespace

IconUrl file_icon_url(const std::string& path) {
  auto source = icon_source();
  if (!source) return std::unexpected(platform::IconMiss::none);
  return data_url(source->file_icon(path));
}

std::optional<std::string> file_icon_data_url(const std::string& path) {
  auto url = file_icon_url(path);
  if (!url) return std::nullopt;
  return std::move(*url);
}

IconUrl named_icon_url(const std::string& icon) {
  auto source = icon_source();
  if (!source || icon.empty()) return std::unexpected(platform::IconMiss::none);
  return data_url(source->named_icon(icon));
}

std::string_view icon_miss_text(platform::IconMiss miss) {
  switch (miss) {
    case platform::IconMiss::busy: return kDecodersBusy;
    case platform::IconMiss::no_decoder: return kNoPictureDecoder;
    case platform::IconMiss::none: break;
  }
  // Reached for a plain miss. The other answers view constants that live as long as the program,
  // so the caller may keep the view.
  return {};
}

}  // namespace fileops
