// The browsers' icons, kept as one small text file per program path in a
// cache folder, so an icon is drawn once per machine rather than on every
// opening of the panel. Entries are never expired or removed. Any thread;
// the cache files are replaced whole, so a reader never sees half of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace browser {

inline constexpr std::string_view kIconFailed = "Could not extract browser icon";

// 64-bit FNV-1a-style hash of the bytes, with the multiplier 0x1000000001b3
// (the name of an existing cache file depends on it).
std::uint64_t icon_cache_hash(std::string_view bytes);

// "<16 lower-case hex digits>.txt" of icon_cache_hash(exe).
std::string icon_cache_name(std::string_view exe);

// Draws the icon of a program as a "data:image/png;base64,..." text; none
// when it has none.
using IconDrawer = std::function<std::optional<std::string>(const std::string& exe)>;

// The icon of `exe`: a cache file that holds text beginning "data:image" is
// served (trimmed of white space); otherwise `draw` is asked and its answer
// written to the cache (a failure to write is ignored). None when there is
// no icon; the cache is then left as it was.
std::optional<std::string> browser_icon(const std::string& exe, const std::filesystem::path& cache_dir,
                                        const IconDrawer& draw);

}  // namespace browser
