// The embedded asset table as the serving logic's catalog: an index over the
// generated entries and Brotli decompression per request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "assets.h"

namespace shell {

// Builds the catalog; runs once at start-up on the context thread.
assets::Catalog build_embedded_catalog();

}  // namespace shell
