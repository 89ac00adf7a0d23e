#include "core/path_guard.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "platform/env.h"
#include "platform/file_identity.h"
#include "platform/folders.h"

namespace guard {
namespace fs = std::filesystem;

namespace {

// "/" marks an absolute path; empty and "." components are dropped.
std::vector<std::string> components(std::string_view p) {
  std::vector<std::string> out;
  if (p.starts_with('/')) out.emplace_back("/");
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t slash = std::min(p.find('/', i), p.size());
    std::string_view part = p.substr(i, slash - i);
    if (!part.empty() && part != ".") out.emplace_back(part);
    i = slash + 1;
  }
  return out;
}

// A path that names a folder may end in "/"; the system refuses one that
// names anything else.
bool has_trailing_slash(std::string_view p) { return p.size() > 1 && p.back() == '/'; }

// The folders on the way resolved by the system, the final component kept
// as it is; trailing "/" dropped. Never a "." or ".." component in `path`
// (path_form_refusal comes first), so nothing is resolved as text. None
// when the parent cannot be resolved.
std::optional<std::string> canonical_keep_last(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view name = path.substr(slash + 1);
  if (name.empty()) return std::string("/");  // "/" or "//"
  std::string_view parent_text = path.substr(0, slash);
  while (!parent_text.empty() && parent_text.back() == '/') parent_text.remove_suffix(1);
  auto parent = platform::real_path(parent_text.empty() ? fs::path("/") : fs::path(std::string(parent_text)));
  if (!parent) return std::nullopt;
  std::string out = parent->string();
  if (!out.ends_with('/')) out += '/';
  out += name;
  return out;
}

bool has_parent(std::string_view p) {
  auto parts = components(p);
  return parts.size() > (p.starts_with('/') ? 1u : 0u);
}

}  // namespace

bool paths_equal(std::string_view a, std::string_view b) { return components(a) == components(b); }

// A name may begin or end with blanks, or be one: the text is never trimmed,
// so it names exactly the entry it was built from (a blank-edged sibling of
// another entry, or a file named " " inside the folder, stays itself).
std::expected<std::string, std::string> validate_user_path(std::string_view path) {
  if (path.empty()) return std::unexpected(std::string(kEmptyPath));
  if (path.find('\0') != std::string_view::npos) return std::unexpected(std::string(kNulByte));
  for (char c : path) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return std::unexpected(std::string(kControlChars));
  }
  if (path.front() != '/') return std::unexpected(std::string(kNotAbsolute));
  if (!platform::file_identity(std::string(path), true)) return std::unexpected(std::string(kDoesNotExist));
  return std::string(path);
}

std::optional<std::string> relative_path_refusal(std::string_view path) {
  if (path.empty() || path.starts_with('/')) return std::nullopt;
  return fmt::format(fmt::runtime(kMustBeAbsolute), path);
}

std::optional<std::string> path_form_refusal(std::string_view path) {
  if (auto refusal = relative_path_refusal(path)) return refusal;
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, slash - i);
    if (part == "." || part == "..") return fmt::format(fmt::runtime(kDotComponent), path);
    i = slash + 1;
  }
  return std::nullopt;
}

std::expected<DeleteTarget, std::string> check_delete_allowed(std::string_view path) {
  if (path.empty()) return std::unexpected(std::string(kEmptyPath));
  // The system would read the text only up to a NUL and act on another file.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(fmt::format("Cannot inspect {}: {}", path, platform::os_error_text(EINVAL)));
  if (auto refusal = path_form_refusal(path)) return std::unexpected(*refusal);
  std::string canonical = canonical_keep_last(path).value_or(std::string(path));

  if (auto home = platform::home_dir()) {
    auto real_home = platform::real_path(*home);
    std::string home_text = real_home ? real_home->string() : home->string();
    if (!home_text.empty() && paths_equal(canonical, home_text)) return std::unexpected(std::string(kRefuseHome));
  }
  if (!has_parent(canonical)) return std::unexpected(std::string(kRefuseRoot));

  auto id = platform::file_identity(canonical, false);
  if (!id) return std::unexpected(fmt::format("Cannot inspect {}: {}", path, platform::os_error_text(id.error())));
  if (has_trailing_slash(path) && !id->is_dir) return std::unexpected(fmt::format(fmt::runtime(kDotComponent), path));
  return DeleteTarget{canonical, id->device, id->inode, id->is_dir, id->is_link};
}

std::expected<platform::HeldEntry, int> hold_target(const DeleteTarget& target) {
  auto held = platform::reach_entry(target.path);
  if (!held) return std::unexpected(held.error());
  const auto& id = held->identity;
  if (id.is_dir != target.is_dir || id.is_link != target.is_link || target.device != std::optional(id.device) ||
      target.inode != std::optional(id.inode))
    return std::unexpected(ESTALE);
  return held;
}

bool verify_path_identity(const DeleteTarget& target) { return hold_target(target).has_value(); }

}  // namespace guard
