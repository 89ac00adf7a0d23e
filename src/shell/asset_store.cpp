/*
 * Turns the generated asset entries into the catalog the page is served from: an index by key, a
 * reader that finds and unpacks an entry on demand, and copies of the script digests.
 */
#include "shell/app_shell.h"

#include <memory>
#include <unordered_map>

#include <brotli/decode.h>

#include "shell/embedded_assets.h"

namespace shell {

namespace {

// Nothing is cached: each request decompresses into its own buffer.
std::optional<std::string> decompress(const embedded::EmbeddedAsset& asset) {
  std::string out(asset.plain_size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(asset.packed_size, reinterpret_cast<const std::uint8_t*>(asset.data), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  // A stream that unpacks to fewer bytes than the table promises is refused too, so no zero-filled
  // tail is served.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.plain_size) return std::nullopt;
  return out;
}

}  // namespace

assets::Catalog build_embedded_catalog() {
  auto index = std::make_shared<std::unordered_map<std::string_view, embedded::EmbeddedAsset>>();
  for (const auto& asset : embedded::assets()) index->emplace(asset.key, asset);
  assets::Catalog catalog;
  // The lambda shares ownership of the index, which keeps lookups valid after this function has
  // returned.
  catalog.read = [index](std::string_view key) -> std::optional<std::string> {
    auto it = index->find(key);
    if (it == index->end()) return std::nullopt;
    return decompress(it->second);
  };
  for (auto digest : embedded::script_digests()) catalog.script_digests.emplace_back(digest);
  for (const auto& [document, digest] : embedded::inline_digests())
    catalog.inline_digests[std::string(document)].emplace_back(digest);
  return catalog;
}

}  // namespace shell
