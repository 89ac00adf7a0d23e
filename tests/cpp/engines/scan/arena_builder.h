// Builds a ScanResult by hand, node by node, the way a back end fills its
// arena (parent before child, children linked in order), and rolls sizes and
// counts up like finalize_tree, so query tests need no walk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engines/scan/scan_result.h"

namespace testsupport {

class ArenaBuilder {
 public:
  explicit ArenaBuilder(std::string root_path, std::string_view root_name = "root") {
    result_.root_path = std::move(root_path);
    push(root_name, scanner::kNoNode, scanner::kNodeDirectory, 0, 0);
  }

  std::uint32_t dir(std::uint32_t parent, std::string_view name) {
    return push(name, parent, scanner::kNodeDirectory, 0, 0);
  }
  std::uint32_t file(std::uint32_t parent, std::string_view name, std::uint64_t size, std::uint64_t mtime = 0) {
    return push(name, parent, scanner::kNodeFile, size, mtime);
  }

  // Sizes and counts summed into every folder (children come after parents,
  // so one backward pass is enough), then the result handed out.
  scan::ScanResult finish() {
    auto& nodes = result_.nodes;
    for (std::size_t i = nodes.size(); i-- > 1;) {
      auto& parent = nodes[nodes[i].parent];
      parent.size += nodes[i].size;
      parent.file_count += nodes[i].file_count;
      parent.dir_count += nodes[i].dir_count;
    }
    result_.total_size = nodes[0].size;
    result_.total_files = nodes[0].file_count;
    result_.total_dirs = nodes[0].dir_count;
    return std::move(result_);
  }

 private:
  std::uint32_t push(std::string_view name, std::uint32_t parent, std::uint8_t type, std::uint64_t size,
                     std::uint64_t mtime) {
    auto index = static_cast<std::uint32_t>(result_.nodes.size());
    scanner::TreeNode node;
    node.name = result_.names.add(name);
    node.size = size;
    node.file_count = type == scanner::kNodeFile ? 1 : 0;
    node.dir_count = type == scanner::kNodeDirectory ? 1 : 0;
    node.mtime = mtime;
    node.parent = parent;
    node.node_type = type;
    if (parent != scanner::kNoNode) {
      node.depth = static_cast<std::uint16_t>(result_.nodes[parent].depth + 1);
      auto last = last_child_.find(parent);
      if (last == last_child_.end())
        result_.nodes[parent].first_child = index;
      else
        result_.nodes[last->second].next_sibling = index;
      last_child_[parent] = index;
    }
    result_.nodes.push_back(node);
    return index;
  }

  scan::ScanResult result_;
  std::unordered_map<std::uint32_t, std::uint32_t> last_child_;
};

}  // namespace testsupport
