/*
 * Lists the device folder and looks for a name starting with "renderD"; without a listing the
 * answer is false.
 */
#include "shell/model/render_node.h"

#include <algorithm>

#include "platform/dir_reader.h"

namespace render {

bool has_render_node(const std::filesystem::path& dri) {
  auto names = platform::entry_names(dri.string(), true);
  return names && std::ranges::any_of(*names, [](const std::string& name) { return name.starts_with("renderD"); });
}

}  // namespace render
