// Whether the machine has a graphics processor the web view's compositor
// could draw with: a DRM render node ("renderD" followed by its number) in
// the folder that holds the DRM devices (/dev/dri).
#pragma once

#include <filesystem>

namespace render {

bool has_render_node(const std::filesystem::path& dri = "/dev/dri");

}  // namespace render
