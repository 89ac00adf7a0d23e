#include "engines/trash/restore.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "engines/trash/trash_info.h"
#include "core/path_guard.h"
#include "platform/env.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/file_moves.h"
#include "platform/held_path.h"
#include "platform/remover.h"
#include "core/text.h"

namespace trash {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 12> kSystemRoots{"/bin", "/boot", "/dev", "/etc", "/opt", "/proc",
                                                        "/run", "/sbin", "/srv", "/sys", "/usr", "/var"};
constexpr std::string_view kLibPrefix = "lib";  // /lib, /lib32, /lib64, /libx32 ...
constexpr std::string_view kAsideName = ".vantorel-restore-";

std::string err_text(int err) { return platform::os_error_text(err); }

bool exists_follow(const std::string& p) { return platform::file_identity(p, true).has_value(); }

// The path with its deepest existing folder resolved and the rest kept.
std::string resolve_existing_part(const std::string& path) {
  fs::path p = fs::path(path).lexically_normal();
  fs::path rest;
  for (fs::path cur = p; !cur.empty(); cur = cur.parent_path()) {
    if (auto real = platform::real_path(cur)) return (rest.empty() ? *real : *real / rest).lexically_normal().string();
    rest = rest.empty() ? cur.filename() : cur.filename() / rest;
    if (cur == cur.parent_path()) break;
  }
  return p.string();
}

std::string trim_root(std::string root) {
  root = std::string(text::trim_unicode_ws(root));
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

bool under_root(const std::string& lower_path, const std::string& root) {
  std::string r = platform::utf8_lower(trim_root(root));
  if (r.empty()) return false;
  if (r == "/") return true;
  return lower_path == r || (lower_path.size() > r.size() && lower_path.starts_with(r) && lower_path[r.size()] == '/');
}

bool protected_text(const std::string& path, const RestoreContext& ctx) {
  const std::string lower = platform::utf8_lower(path);
  fs::path first = *std::next(fs::path(path).begin());
  if (platform::utf8_lower(first.string()).starts_with(kLibPrefix)) return true;
  for (auto root : kSystemRoots)
    if (under_root(lower, std::string(root))) return true;
  for (const auto& root : ctx.protected_roots)
    if (under_root(lower, root)) return true;
  for (const auto& place : ctx.trashes) {
    if (under_root(lower, place.base.string())) return true;
    if (auto real = platform::real_path(place.base); real && under_root(lower, real->string())) return true;
  }
  return false;
}

// The item: a direct entry of a trash's files/ folder, held, with its trash
// held open for the record.
struct Source {
  const platform::TrashPlace* place = nullptr;
  platform::OpenTrash trash;
  platform::HeldEntry entry;
};

std::optional<Source> find_source(const std::string& trash_path, const RestoreContext& ctx) {
  fs::path p(trash_path);
  std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto parent = platform::real_path(p.parent_path().empty() ? fs::path(".") : p.parent_path());
  if (!parent) return std::nullopt;
  auto held = platform::reach_folder(parent->string());
  if (!held) return std::nullopt;
  const auto parent_id = platform::folder_identity(*held);
  if (!parent_id) return std::nullopt;
  for (const auto& place : ctx.trashes) {
    auto files = platform::file_identity(place.base / "files", false);
    if (!files || platform::FolderId{files->device, files->inode} != *parent_id) continue;
    // The trash is opened with its checks; a missing info/ is made, as a
    // restore removes the item's record there.
    auto trash = platform::open_trash(place, true);
    if (!trash || platform::folder_identity(trash->files) != parent_id) return std::nullopt;
    auto entry = platform::hold_entry(std::move(*held), parent->string(), name);
    if (!entry) return std::nullopt;
    return Source{&place, std::move(*trash), std::move(*entry)};
  }
  return std::nullopt;
}

std::string record_path(const Source& src) {
  auto text = platform::read_file_at(src.trash.info, src.entry.name + std::string(kInfoSuffix));
  if (!text) return {};
  return parse_trash_info(*text, src.place->home ? std::string() : src.place->top.string()).path;
}

// A record may not lead out of its volume or its folders: no ".." component.
bool climbs_up(std::string_view path) {
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t slash = std::min(path.find('/', i), path.size());
    if (path.substr(i, slash - i) == "..") return true;
    i = slash + 1;
  }
  return false;
}

std::string home_fallback(const Source& src, const RestoreContext& ctx) {
  if (!ctx.home) return src.entry.name;
  return (fs::path(*ctx.home) / src.entry.name).string();
}

std::expected<std::string, std::string> choose_destination(const RestoreRequest& req, const Source& src,
                                                           const RestoreContext& ctx) {
  const std::string recorded = record_path(src);
  if (climbs_up(recorded)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), recorded));
  const bool given = req.original_path && !text::trim_unicode_ws(*req.original_path).empty();
  if (recorded.empty() || !given) return home_fallback(src, ctx);
  if (*req.original_path != recorded)
    return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), *req.original_path));
  if (is_protected_location(recorded, ctx)) return home_fallback(src, ctx);
  return recorded;
}

// The identities of every protected root that exists: a destination folder
// with one of them above it is refused whatever its path says.
std::vector<platform::FolderId> protected_ids(const RestoreContext& ctx) {
  std::vector<std::string> roots(kSystemRoots.begin(), kSystemRoots.end());
  for (auto lib : {"/lib", "/lib32", "/lib64", "/libx32"}) roots.emplace_back(lib);
  for (const auto& root : ctx.protected_roots) roots.push_back(trim_root(root));
  for (const auto& place : ctx.trashes) roots.push_back(place.base.string());
  std::vector<platform::FolderId> ids;
  for (const auto& root : roots)
    if (auto id = platform::file_identity(root, true); id && id->is_dir) ids.push_back({id->device, id->inode});
  return ids;
}

// The destination's folder, reached once and held; every act on the
// destination is relative to it.
struct Destination {
  platform::OpenDir dir;
  std::string dir_path;  // link-free
  std::string leaf;
  std::string text;  // the destination as the reply names it
};

std::expected<Destination, std::string> hold_destination(const std::string& dest, const RestoreContext& ctx) {
  fs::path p(dest);
  const std::string parent = p.parent_path().string();
  const std::string resolved = resolve_existing_part(parent.empty() ? "/" : parent);
  auto dir = platform::reach_folder_making(resolved);
  if (!dir) return std::unexpected(fmt::format(fmt::runtime(kCannotCreate), parent, err_text(dir.error())));
  const auto ids = protected_ids(ctx);
  for (const auto& id : platform::folder_chain(*dir))
    if (std::find(ids.begin(), ids.end(), id) != ids.end())
      return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dest));
  return Destination{std::move(*dir), resolved, p.filename().string(), dest};
}

// A free name in the destination's folder for a copy or a replaced entry.
std::string free_name(const Destination& dst, std::uint64_t salt) {
  for (std::uint64_t i = 0;; ++i) {
    std::string cand = fmt::format("{}{}-{}", kAsideName, salt, i);
    if (!platform::exists_at(dst.dir, cand)) return cand;
  }
}

// Removes the entry `name` of the destination's folder, a tree as a tree.
void remove_in(const Destination& dst, const std::string& name) {
  auto dir = platform::dup_folder(dst.dir);
  if (!dir) return;
  if (auto held = platform::hold_entry(std::move(*dir), dst.dir_path, name)) (void)platform::remove_entry(*held);
}

// Moves the item to the destination without replacing anything; across
// volumes by a copy beside it that is renamed in, then the item removed.
std::expected<void, std::string> move_item(const Source& src, const Destination& dst, bool is_folder,
                                           std::uint64_t salt) {
  auto moved = platform::rename_noreplace_at(src.entry.parent, src.entry.name, dst.dir, dst.leaf);
  if (moved) return {};
  if (moved.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dst.text));
  // Another restore took the item first.
  if (moved.error() == ENOENT && !platform::exists_at(src.entry.parent, src.entry.name))
    return std::unexpected(std::string(kFileNotFound));
  const int rename_err = moved.error();
  const std::string temp = free_name(dst, salt);
  auto fail = [&](int err) {
    return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed),
                                       is_folder ? err_text(err)
                                                 : fmt::format(fmt::runtime(kBothFailed), err_text(rename_err), err_text(err))));
  };
  if (auto copied = platform::copy_entry_at(src.entry.parent, src.entry.name, dst.dir, temp); !copied)
    return fail(copied.error());
  if (auto in = platform::rename_noreplace_at(dst.dir, temp, dst.dir, dst.leaf); !in) {
    remove_in(dst, temp);
    if (in.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dst.text));
    return fail(in.error());
  }
  if (auto removed = platform::remove_entry(src.entry); !removed) return fail(removed.error().error);
  return {};
}

}  // namespace

std::string renamed_destination(std::string_view dest, std::uint64_t seconds) {
  fs::path p{std::string(dest)};
  std::string last = p.filename().string();
  std::string stem = last, ext;
  std::size_t dot = last.rfind('.');
  if (last != ".." && dot != std::string::npos && dot != 0) {
    stem = last.substr(0, dot);
    ext = last.substr(dot + 1);
  }
  if (last.empty()) stem = "file";
  std::string name = fmt::format("{}_{}", stem, seconds);
  if (!ext.empty()) name += "." + ext;
  return (p.parent_path() / name).string();
}

bool is_protected_location(std::string_view path_view, const RestoreContext& ctx) {
  const std::string path(path_view);
  if (path.find('\0') != std::string::npos) return true;
  if (!path.starts_with('/')) return true;
  fs::path normal = fs::path(path).lexically_normal();
  std::string last = fs::path(path).filename().string();
  if (!normal.has_relative_path() || last == ".." || normal.filename() == "..") return true;
  const std::string resolved = resolve_existing_part(path);
  if (resolved == "/") return true;
  if (ctx.home) {
    auto real_home = platform::real_path(*ctx.home);
    if (guard::paths_equal(resolved, real_home ? real_home->string() : *ctx.home) || guard::paths_equal(path, *ctx.home))
      return true;
  }
  return protected_text(normal.string(), ctx) || protected_text(resolved, ctx);
}

std::expected<RestoreOutcome, std::string> restore_item(const RestoreRequest& req, const RestoreContext& ctx) {
  const std::string strategy = platform::utf8_lower(text::trim_unicode_ws(req.strategy.value_or("")));
  auto src = find_source(req.trash_path, ctx);
  if (!src) return std::unexpected(std::string(kFileNotFound));
  const bool is_folder = src->entry.identity.is_dir;

  auto chosen = choose_destination(req, *src, ctx);
  if (!chosen) return std::unexpected(chosen.error());
  if (strategy == "probe") return RestoreOutcome{true, exists_follow(*chosen), *chosen};
  if (is_protected_location(*chosen, ctx)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), *chosen));

  auto held = hold_destination(*chosen, ctx);
  if (!held) return std::unexpected(held.error());
  Destination& dst = *held;
  const bool overwrite = strategy == "overwrite";
  if (!overwrite && platform::exists_at(dst.dir, dst.leaf)) {
    dst.text = renamed_destination(dst.text, ctx.now_seconds);
    dst.leaf = fs::path(dst.text).filename().string();
    if (is_protected_location(dst.text, ctx)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dst.text));
  }

  // "overwrite": the old entry goes aside first and is removed only once the
  // item is in its place; a failed move puts it back.
  std::optional<std::string> aside;
  if (overwrite && platform::exists_at(dst.dir, dst.leaf)) {
    auto there = platform::identity_at(dst.dir, dst.leaf);
    if (guard::paths_equal(dst.text, src->entry.path()) || guard::paths_equal(dst.text, req.trash_path) ||
        (there && there->device == src->entry.identity.device && there->inode == src->entry.identity.inode))
      return std::unexpected(std::string(kOverwriteSelf));
    if (ctx.delete_guard)
      if (auto refusal = ctx.delete_guard(dst.text))
        return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, *refusal));
    aside = free_name(dst, ctx.now_seconds);
    if (auto set = platform::rename_noreplace_at(dst.dir, dst.leaf, dst.dir, *aside); !set)
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(set.error())));
  }

  if (auto moved = move_item(*src, dst, is_folder, ctx.now_seconds); !moved) {
    if (aside) (void)platform::rename_noreplace_at(dst.dir, *aside, dst.dir, dst.leaf);
    return std::unexpected(moved.error());
  }
  if (aside) remove_in(dst, *aside);
  (void)platform::unlink_at(src->trash.info, src->entry.name + std::string(kInfoSuffix));
  return RestoreOutcome{false, false, dst.text};
}

}  // namespace trash
