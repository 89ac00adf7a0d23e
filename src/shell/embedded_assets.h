// The asset table generated from the page folder at build time
// (tools/gen-assets.mjs). Linked only into the program.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace shell::embedded {

struct EmbeddedAsset {
  std::string_view key;       // "/index.html"
  const char* data;           // one Brotli stream
  std::size_t packed_size;
  std::size_t plain_size;
};

struct InlineDigest {
  std::string_view document;  // "/index.html"
  std::string_view digest;    // "'sha256-...'"
};

std::vector<EmbeddedAsset> assets();
std::vector<std::string_view> script_digests();
std::vector<InlineDigest> inline_digests();

}  // namespace shell::embedded
