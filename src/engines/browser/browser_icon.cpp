/*
 * Serves a program's icon as text, from a cache folder when a usable file is there and from the
 * caller's drawer otherwise. The file name is derived from the program path alone, so a lookup
 * needs no index and a new drawing lands where the next call looks.
 */
#include "engines/browser/browser_icon.h"

#include <fmt/format.h>


#include "core/text.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace browser {
namespace {

constexpr std::uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kMultiplier = 0x1000000001b3ULL;
constexpr std::string_view kCachedPrefix = "data:image";
constexpr std::string_view kCacheSuffix = ".txt";

// The prefix is tested before trimming, so a file with leading blanks is a miss while a trailing
// newline does no harm. A rejected file is overwritten after the next successful drawing.
std::optional<std::string> read_cached(const std::filesystem::path& file) {
  auto read = platform::read_file(file);
  if (!read) return std::nullopt;
  const std::string& got = *read;
  if (!platform::utf8_valid(got) || !got.starts_with(kCachedPrefix)) return std::nullopt;
  return std::string(text::trim_unicode_ws(got));
}

}  // namespace

std::uint64_t icon_cache_hash(std::string_view bytes) {
  std::uint64_t hash = kOffsetBasis;
  // Reading bytes as unsigned keeps those above 0x7f from sign-extending into the upper bits,
  // which would change existing file names.
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= kMultiplier;
  }
  return hash;
}

std::string icon_cache_name(std::string_view exe) {
  return fmt::format("{:016x}{}", icon_cache_hash(exe), kCacheSuffix);
}

std::optional<std::string> browser_icon(const std::string& exe, const std::filesystem::path& cache_dir,
                                        const IconDrawer& draw) {
  const auto file = cache_dir / icon_cache_name(exe);
  if (auto cached = read_cached(file)) return cached;
  auto drawn = draw(exe);
  if (!drawn) return std::nullopt;
  // The error code overload keeps a failure here from throwing; the drawn icon is returned either
  // way.
  std::error_code ec;
  std::filesystem::create_directories(cache_dir, ec);
  (void)platform::replace_file_unique(file, *drawn);  // not cached: drawn again next time
  return drawn;
}

}  // namespace browser
