/*
 * Joins paths, decides how each folder of a walk is reached, applies the exclusions and words the
 * diagnostics lines. Folders form a chain through their up links that ends at the root, and both
 * the loop lookup and the choice of a folder to start from climb it.
 */
#include "engines/scan/walk_common.h"

#include <fmt/format.h>

#include "platform/env.h"
#include "engines/scan/scan_rules.h"

namespace scanner {

// Adds a slash only where dir does not end in one: "/" and "etc" give "/etc", and so does an empty
// dir.
void join_path(std::string& out, std::string_view dir, std::string_view name) {
  out.assign(dir);
  if (out.empty() || out.back() != '/') out.push_back('/');
  out.append(name);
}

std::string join_path(std::string_view dir, std::string_view name) {
  std::string out;
  out.reserve(dir.size() + name.size() + 1);
  join_path(out, dir, name);
  return out;
}

// The search begins with this folder itself. Device and inode must both match, as inode numbers
// repeat across file systems.
const Ancestry* Ancestry::find(std::uint64_t dev, std::uint64_t ino) const {
  for (const Ancestry* at = this; at != nullptr; at = at->up.get()) {
    if (at->device == dev && at->inode == ino) return at;
  }
  return nullptr;
}

platform::ListTarget list_target(const Ancestry& dir) {
  platform::ListTarget target;
  target.path = dir.path;
  target.keep_open = true;
  target.must_exist = dir.up == nullptr;
  target.refuse_link = dir.up != nullptr;
  if (dir.parent_handle) {
    // For "/a/b" the name is "b"; a path ending in a slash yields no name and goes by its path
    // alone.
    const std::size_t slash = dir.path.rfind('/');
    if (slash != std::string::npos && slash + 1 < dir.path.size()) {
      target.parent = dir.parent_handle;
      target.name = std::string_view(dir.path).substr(slash + 1);
    }
    return target;
  }
  // Only so many folders stay open (platform::kMaxOpenHandles), never one
  // per level: a folder whose parent is not held and whose path the system
  // cannot take whole is reached from the nearest folder above that is,
  // else from the root by its path.
  if (dir.up == nullptr || dir.path.size() < platform::kPathLimit) return target;
  const Ancestry* from = dir.up.get();
  while (from->up != nullptr && !from->parent_handle) from = from->up.get();
  std::string_view base = from->path;  // the root's path, when nothing on the way is held
  // The held handle belongs to the parent of the folder found, so the remainder is measured from
  // that parent's path.
  if (from->parent_handle) {
    target.anchor = from->parent_handle;
    base = from->up->path;
  } else {
    target.anchor_path = from->path;
  }
  // With base "/data", the path "/data/a/b" leaves "/a/b", then "a/b" once the slash is stripped,
  // which makes it relative.
  std::string_view below = std::string_view(dir.path).substr(base.size());
  while (below.starts_with('/')) below.remove_prefix(1);
  target.below = below;
  return target;
}

DescentPolicy::DescentPolicy(const ScanConfig& config)
    : config_(config), exclusions_(config.exclusions), pseudo_devices_(platform::pseudo_filesystem_devices()) {}

std::shared_ptr<const Ancestry> DescentPolicy::root_ancestry(std::uint32_t root_node) const {
  auto root = std::make_shared<Ancestry>();
  root->path = config_.root;
  root->node = root_node;
  platform::PathInfo info;
  // When the lookup fails, the root is still returned, with its device and inode left at their
  // initial values.
  if (platform::stat_path(config_.root, true, info) == 0) {
    root->device = info.device;
    root->inode = info.inode;
  }
  return root;
}

bool DescentPolicy::excluded(std::string_view full_path) const {
  return is_excluded_path(full_path, config_.exclusions, config_.root.size());
}

// Holds only if the containing folder has passed already: "/data/target/x" is not caught here by
// the entry "target".
bool DescentPolicy::excluded_child(std::string_view full_path, std::string_view name) const {
  return is_excluded_child(full_path, name, exclusions_);
}

std::string prefixed_line(std::string_view prefix, std::string_view rest) {
  return fmt::format("{} {}", prefix, rest);
}

std::string loop_text(std::string_view link, std::string_view ancestor) {
  return fmt::format("File system loop found: {} points to an ancestor {}", link, ancestor);
}

std::string io_error_text(std::string_view path, int error) {
  return fmt::format("IO error for operation on {}: {}", path, platform::os_error_text(error));
}

// The path appears twice, once before the error text and once inside it.
std::string metadata_line(std::string_view path, int error) {
  return prefixed_line(kMetadataPrefix, fmt::format("{}: {}", path, io_error_text(path, error)));
}

}  // namespace scanner
