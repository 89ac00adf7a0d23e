#include "engines/trash/restore.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "engines/trash/restore_journal.h"
#include "engines/trash/restore_steps.h"
#include "engines/trash/trash_info.h"
#include "platform/act_journal.h"
#include "platform/dir_reader.h"
#include "core/path_guard.h"
#include "platform/env.h"
#include "platform/trash_places.h"
#include "platform/utf8.h"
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

std::string err_text(int err) { return platform::os_error_text(err); }

bool exists_follow(const std::string& p) { return platform::file_identity(p, true).has_value(); }

// The deepest existing part of a path with its links resolved (once), and
// the components after it as written.
struct Resolved {
  std::string existing;
  std::vector<std::string> rest;
};

Resolved resolve_existing(const std::string& path) {
  const fs::path p = fs::path(path).lexically_normal();
  std::vector<std::string> rest;
  fs::path cur = p;
  while (!cur.empty()) {
    if (auto real = platform::real_path(cur)) {
      std::reverse(rest.begin(), rest.end());
      return {real->string(), std::move(rest)};
    }
    if (cur == cur.parent_path()) break;
    if (!cur.filename().empty()) rest.push_back(cur.filename().string());
    cur = cur.parent_path();
  }
  std::reverse(rest.begin(), rest.end());
  return {"/", std::move(rest)};
}

// The path with its deepest existing folder resolved and the rest kept.
std::string resolve_existing_part(const std::string& path) {
  auto r = resolve_existing(path);
  fs::path out(r.existing);
  for (const auto& part : r.rest) out /= part;
  return out.lexically_normal().string();
}

// A root as given, less trailing slashes; a root that is not absolute names
// no folder and protects nothing. Never trimmed of blanks: a path is bytes.
std::string root_text(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root.starts_with('/') ? root : std::string();
}

bool under_root(const std::string& path, const std::string& given) {
  const std::string r = root_text(given);
  if (r.empty()) return false;
  if (r == "/") return true;
  return path == r || (path.size() > r.size() && path.starts_with(r) && path[r.size()] == '/');
}

bool protected_text(const std::string& path, const RestoreContext& ctx) {
  fs::path first = *std::next(fs::path(path).begin());
  if (first.string().starts_with(kLibPrefix)) return true;
  for (auto root : kSystemRoots)
    if (under_root(path, std::string(root))) return true;
  for (const auto& place : ctx.trashes) {
    if (under_root(path, place.base.string())) return true;
    if (auto real = platform::real_path(place.base); real && under_root(path, real->string())) return true;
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

// "File not found" for anything but a trash kept busy by another
// operation, which says so: the item is there, only not yet free.
std::expected<Source, std::string> find_source(const std::string& trash_path, const RestoreContext& ctx) {
  const auto not_found = [] { return std::unexpected(std::string(kFileNotFound)); };
  fs::path p(trash_path);
  std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return not_found();
  auto parent = platform::real_path(p.parent_path().empty() ? fs::path(".") : p.parent_path());
  if (!parent) return not_found();
  auto held = platform::reach_folder(parent->string());
  if (!held) return not_found();
  const auto parent_id = platform::folder_identity(*held);
  if (!parent_id) return not_found();
  for (const auto& place : ctx.trashes) {
    auto files = platform::file_identity(place.base / "files", false);
    if (!files || *files != *parent_id) continue;
    // The trash is opened with its checks; a missing info/ is made, as a
    // restore removes the item's record there.
    auto trash = platform::open_trash(place, true);
    if (!trash || platform::folder_identity(trash->files) != parent_id) return not_found();
    // One operation at a time in this trash: an Empty Trash or a delete
    // under way ends before the item is looked at.
    if (auto locked = platform::lock_trash(*trash, true); !locked)
      return locked.error() == EWOULDBLOCK ? std::unexpected(entries::trash_busy_text(place)) : not_found();
    // A private folder of an act under way is no item.
    const auto ours = platform::journaled_names_in(trash->files);
    if (std::find(ours.begin(), ours.end(), name) != ours.end()) return not_found();
    auto entry = platform::hold_entry(std::move(*held), parent->string(), name);
    if (!entry) return not_found();
    return Source{&place, std::move(*trash), std::move(*entry)};
  }
  return not_found();
}

std::string record_path(const Source& src) {
  auto text = platform::read_file_at(src.trash.info, src.entry.name + std::string(platform::kTrashInfoSuffix));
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

// The top of the volume of a volume's trash, whose folders a restore from
// it may write into; none for the home trash.
std::optional<platform::FileIdentity> volume_top(const Source& src) {
  if (src.place->home) return std::nullopt;
  auto id = platform::file_identity(src.place->top, false);
  if (!id || !id->is_dir) return platform::FileIdentity{};  // matches no folder: every path is off it
  return *id;
}

// Whether the open folder `dir` lies on the volume whose top is `top`:
// `top` on its way up, and the same volume.
bool on_volume(const platform::OpenDir& dir, const platform::FileIdentity& top) {
  auto id = platform::folder_identity(dir);
  if (!id || id->device != top.device) return false;
  const auto chain = platform::folder_chain(dir);
  return std::find(chain.begin(), chain.end(), platform::FileIdentity{top.device, top.inode}) != chain.end();
}

// The refusal of a destination of an item of a volume's trash that leads
// off the volume, by its text or through a link on the way (its deepest
// existing folder reached and judged); nothing is made.
std::optional<std::string> off_volume(const std::string& dest, const Source& src) {
  const auto top = volume_top(src);
  if (!top) return std::nullopt;
  const auto refusal = fmt::format(fmt::runtime(kOffVolume), dest);
  if (!under_root(dest, src.place->top.string())) return refusal;
  const std::string parent = fs::path(dest).parent_path().string();
  auto dir = platform::reach_folder(resolve_existing(parent.empty() ? "/" : parent).existing);
  if (!dir || !on_volume(*dir, *top)) return refusal;
  return std::nullopt;
}

std::expected<std::string, std::string> choose_destination(const RestoreRequest& req, const Source& src,
                                                           const RestoreContext& ctx) {
  const std::string recorded = record_path(src);
  if (climbs_up(recorded)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), recorded));
  if (!recorded.empty())
    if (auto refusal = off_volume(recorded, src)) return std::unexpected(*refusal);
  const bool given = req.original_path && !text::trim_unicode_ws(*req.original_path).empty();
  if (recorded.empty() || !given) return home_fallback(src, ctx);
  if (*req.original_path != recorded)
    return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), *req.original_path));
  if (is_protected_location(recorded, ctx)) return home_fallback(src, ctx);
  return recorded;
}

// A folder no restore may write into or replace, by identity: the system
// roots, every trash, and the protected folders of the
// settings (`entry` set for those).
struct Guarded {
  platform::FileIdentity id;
  std::string entry;
};

std::vector<Guarded> guarded_folders(const RestoreContext& ctx) {
  std::vector<std::string> roots(kSystemRoots.begin(), kSystemRoots.end());
  for (auto lib : {"/lib", "/lib32", "/lib64", "/libx32"}) roots.emplace_back(lib);
  for (const auto& place : ctx.trashes) roots.push_back(place.base.string());
  std::vector<Guarded> out;
  for (const auto& root : roots)
    if (auto id = platform::file_identity(root, true); id && id->is_dir) out.push_back({{id->device, id->inode}, {}});
  for (const auto& folder : ctx.protected_folders) out.push_back({folder.id, folder.entry});
  return out;
}

const Guarded* guarded_in(const std::vector<platform::FileIdentity>& chain, const std::vector<Guarded>& guarded) {
  for (const auto& g : guarded)
    if (std::find(chain.begin(), chain.end(), g.id) != chain.end()) return &g;
  return nullptr;
}

// The destination's folder, reached once and held; every act on the
// destination is relative to it.
struct Destination {
  platform::OpenDir dir;
  std::string dir_path;  // link-free
  std::string leaf;
  std::string text;  // the destination as the reply names it
};

// Resolves the links of the destination's existing folders once, reaches
// that folder without following any link, refuses it when a guarded folder
// is it or above it, and makes the missing folders below it one by one,
// each relative to the last, checking again each folder that was already
// there.
std::expected<Destination, std::string> hold_destination(const std::string& dest, const std::vector<Guarded>& guarded,
                                                         const std::optional<platform::FileIdentity>& top) {
  fs::path p(dest);
  const std::string parent = p.parent_path().string();
  const Resolved resolved = resolve_existing(parent.empty() ? "/" : parent);
  auto cannot_create = [&](int err) {
    return std::unexpected(fmt::format(fmt::runtime(kCannotCreate), parent, err_text(err)));
  };
  auto not_allowed = [&] { return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dest)); };
  auto off = [&] { return std::unexpected(fmt::format(fmt::runtime(kOffVolume), dest)); };
  auto dir = platform::reach_folder(resolved.existing);
  if (!dir) return cannot_create(dir.error());
  if (guarded_in(platform::folder_chain(*dir), guarded)) return not_allowed();
  if (top && !on_volume(*dir, *top)) return off();
  fs::path dir_path(resolved.existing);
  for (const auto& part : resolved.rest) {
    bool made = false;
    auto next = platform::open_or_make_folder_at(*dir, part, &made);
    if (!next) return cannot_create(next.error());
    dir = std::move(next);
    dir_path /= part;
    if (!made && guarded_in(platform::folder_chain(*dir), guarded)) return not_allowed();
    if (!made && top && !on_volume(*dir, *top)) return off();
  }
  return Destination{std::move(*dir), dir_path.string(), p.filename().string(), dest};
}

bool same(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// "overwrite": the old entry is judged on what is held there (never the
// item itself, a guarded folder, the home folder or a folder holding a
// trash in use), and must be removable as a whole before anything is done.
std::expected<platform::HeldEntry, std::string> judge_old(const Destination& dst, const Source& src,
                                                          const RestoreRequest& req, const RestoreContext& ctx,
                                                          const std::vector<Guarded>& guarded) {
  auto dir = platform::dup_folder(dst.dir);
  if (!dir) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(dir.error())));
  auto entry = platform::hold_entry(std::move(*dir), dst.dir_path, dst.leaf);
  if (!entry) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(entry.error())));
  if (guard::paths_equal(dst.text, src.entry.path()) || guard::paths_equal(dst.text, req.trash_path) ||
      same(entry->identity, src.entry.identity))
    return std::unexpected(std::string(kOverwriteSelf));
  if (entry->identity.is_dir) {
    const platform::FileIdentity self{entry->identity.device, entry->identity.inode};
    if (const Guarded* g = guarded_in({self}, guarded))
      return std::unexpected(g->entry.empty() ? fmt::format(fmt::runtime(kNotAllowed), dst.text)
                                              : fmt::format(fmt::runtime(kCannotReplace), dst.text,
                                                            fmt::format(fmt::runtime(entries::kProtectedFolder), dst.text, g->entry)));
    if (ctx.home)
      if (auto home = platform::file_identity(*ctx.home, true); home && same(*home, entry->identity))
        return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dst.text));
    // A folder holding a trash in use (the data folder, or one above it)
    // holds the item being restored or other items: never replaced.
    if (entries::holds_a_trash(self, ctx.trashes)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dst.text));
  }
  if (auto blocker = platform::removal_blocker(*entry))
    return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, removal_error_text(*blocker)));
  return std::move(*entry);
}

std::string beside(const std::string& dest_text, const std::string& name) {
  return (fs::path(dest_text).parent_path() / name).string();
}

}  // namespace


std::string renamed_leaf(std::string_view leaf, std::uint64_t seconds, int n, std::size_t name_max) {
  const std::string last(leaf);
  std::string stem = last, ext;
  std::size_t dot = last.rfind('.');
  if (last != ".." && dot != std::string::npos && dot != 0) {
    stem = last.substr(0, dot);
    ext = last.substr(dot + 1);
  }
  if (last.empty()) stem = "file";
  const std::string mark = n > 0 ? fmt::format("_{}-{}", seconds, n) : fmt::format("_{}", seconds);
  std::string tail = ext.empty() ? mark : mark + "." + ext;
  if (stem.size() + tail.size() <= name_max) return stem + tail;
  // Too long for the file system: the stem gives way first, then the
  // extension when it alone leaves no room.
  if (tail.size() >= name_max) tail = mark;
  std::size_t keep = name_max > tail.size() ? std::min(stem.size(), name_max - tail.size()) : 0;
  while (keep > 0 && keep < stem.size() && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
  return stem.substr(0, keep) + tail;
}

std::string renamed_destination(std::string_view dest, std::uint64_t seconds, int n, std::size_t name_max) {
  fs::path p{std::string(dest)};
  return (p.parent_path() / renamed_leaf(p.filename().string(), seconds, n, name_max)).string();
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
  // Paths of a form no act takes are refused before any system call.
  for (const auto* given : {&req.trash_path, req.original_path ? &*req.original_path : nullptr})
    if (given)
      if (auto refusal = guard::path_form_refusal(*given)) return std::unexpected(*refusal);
  const std::string strategy = platform::utf8_lower(text::trim_unicode_ws(req.strategy.value_or("")));
  auto src = find_source(req.trash_path, ctx);
  if (!src) return std::unexpected(src.error());
  const bool is_folder = src->entry.identity.is_dir;

  auto chosen = choose_destination(req, *src, ctx);
  if (!chosen) return std::unexpected(chosen.error());
  if (strategy == "probe") return RestoreOutcome{true, exists_follow(*chosen), *chosen, {}};
  if (is_protected_location(*chosen, ctx)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), *chosen));

  const auto guarded = guarded_folders(ctx);
  // An item goes home when its record leads nowhere it may go; only a
  // record's own path is kept on its volume.
  const bool home_bound = *chosen != record_path(*src);
  auto held = hold_destination(*chosen, guarded, home_bound ? std::nullopt : volume_top(*src));
  if (!held) return std::unexpected(held.error());
  Destination& dst = *held;
  const bool overwrite = strategy == "overwrite";
  if (!overwrite && platform::exists_at(dst.dir, dst.leaf)) {
    dst.text = renamed_destination(dst.text, ctx.now_seconds, 0, platform::name_max(dst.dir));
    dst.leaf = fs::path(dst.text).filename().string();
    if (is_protected_location(dst.text, ctx)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dst.text));
  }

  std::optional<platform::HeldEntry> old;
  if (overwrite && platform::exists_at(dst.dir, dst.leaf)) {
    auto judged = judge_old(dst, *src, req, ctx, guarded);
    if (!judged) return std::unexpected(judged.error());
    old = std::move(*judged);
  }

  RestorePlan plan{&src->entry, &src->trash.info, &dst.dir, dst.dir_path, dst.leaf, std::nullopt, ctx.now_seconds};
  if (old) plan.old = old->identity;
  auto done = run_restore(plan, dst.text, is_folder, ctx.step_hook);
  if (!done) return std::unexpected(done.error());
  return RestoreOutcome{false, false, dst.text, done->kept.empty() ? std::string() : beside(dst.text, done->kept)};
}

}  // namespace trash
