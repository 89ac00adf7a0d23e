/*
 * Both functions parse the record text afresh with exceptions off, walk it by type-checked lookups
 * and give an empty optional at the first field that does not fit. They share no state, so a
 * caller may use either one alone.
 */
#include "cmds/update_record.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace cmds {

namespace {

constexpr std::string_view kDigestPrefix = "sha256:";
constexpr std::size_t kSha256HexDigits = 64;

bool is_hex(std::string_view s) {
  // Lower case only, and true for an empty text, so the caller folds case first and checks the
  // length itself.
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<std::string> tag_version(std::string_view body) {
  auto record = nlohmann::json::parse(body, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  auto tag = record.find("tag_name");
  if (tag == record.end() || !tag->is_string()) return std::nullopt;
  std::string version = tag->get<std::string>();
  // "v1.2" and "vv1.2" both give "1.2"; a tag of nothing but "v" gives an empty version, not none.
  version.erase(0, version.find_first_not_of('v') == std::string::npos ? version.size() : version.find_first_not_of('v'));
  return version;
}

std::optional<update::Asset> find_asset(std::string_view record, std::string_view url) {
  auto parsed = nlohmann::json::parse(record, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto assets = parsed.find("assets");
  if (assets == parsed.end() || !assets->is_array()) return std::nullopt;
  for (const auto& asset : *assets) {
    if (!asset.is_object()) continue;
    auto link = asset.find("browser_download_url");
    if (link == asset.end() || !link->is_string() || link->get<std::string>() != url) continue;
    auto size = asset.find("size");
    auto digest = asset.find("digest");
    // The first entry with this address decides: if its size is negative or fractional, or its
    // digest is unusable, the search ends without trying a later duplicate.
    if (size == asset.end() || !size->is_number_unsigned() || digest == asset.end() || !digest->is_string())
      return std::nullopt;
    std::string text = digest->get<std::string>();
    if (!text.starts_with(kDigestPrefix)) return std::nullopt;
    std::string hex = text.substr(kDigestPrefix.size());
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'A' && c <= 'F' ? char(c - 'A' + 'a') : c; });
    if (hex.size() != kSha256HexDigits || !is_hex(hex)) return std::nullopt;
    return update::Asset{size->get<std::uint64_t>(), std::move(hex)};
  }
  return std::nullopt;
}

}  // namespace cmds
