#include "engines/trash/restore.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "engines/trash/deletion.h"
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

// A folder no restore may write into or replace, by identity: the system
// roots, every trash, and the protected folders of the
// settings (`entry` set for those).
struct Guarded {
  platform::FolderId id;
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

const Guarded* guarded_in(const std::vector<platform::FolderId>& chain, const std::vector<Guarded>& guarded) {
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
std::expected<Destination, std::string> hold_destination(const std::string& dest, const std::vector<Guarded>& guarded) {
  fs::path p(dest);
  const std::string parent = p.parent_path().string();
  const Resolved resolved = resolve_existing(parent.empty() ? "/" : parent);
  auto cannot_create = [&](int err) {
    return std::unexpected(fmt::format(fmt::runtime(kCannotCreate), parent, err_text(err)));
  };
  auto not_allowed = [&] { return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dest)); };
  auto dir = platform::reach_folder(resolved.existing);
  if (!dir) return cannot_create(dir.error());
  if (guarded_in(platform::folder_chain(*dir), guarded)) return not_allowed();
  fs::path dir_path(resolved.existing);
  for (const auto& part : resolved.rest) {
    bool made = false;
    auto next = platform::open_or_make_folder_at(*dir, part, &made);
    if (!next) return cannot_create(next.error());
    dir = std::move(next);
    dir_path /= part;
    if (!made && guarded_in(platform::folder_chain(*dir), guarded)) return not_allowed();
  }
  return Destination{std::move(*dir), dir_path.string(), p.filename().string(), dest};
}

// A free name in an open folder for something set aside.
std::string free_name(const platform::OpenDir& dir, std::uint64_t salt) {
  for (std::uint64_t i = 0;; ++i) {
    std::string cand = fmt::format("{}{}-{}", kAsideName, salt, i);
    if (!platform::exists_at(dir, cand)) return cand;
  }
}

// Renames `name` of `dir` to a free aside name of the same folder, which it
// gives. A restore running beside this one may take the name found free
// first: the next free one is tried then.
std::expected<std::string, int> set_aside(const platform::OpenDir& dir, const std::string& name, std::uint64_t salt) {
  for (int tries = 0;; ++tries) {
    std::string aside = free_name(dir, salt);
    auto set = platform::rename_noreplace_at(dir, name, dir, aside);
    if (set) return aside;
    if (tries >= 100) return std::unexpected(set.error());
    // Gone and back again: a restore beside this one set the entry aside and
    // returned it when its own destination was taken.
    if (set.error() == ENOENT && platform::exists_at(dir, name)) continue;
    if (set.error() != EEXIST) return std::unexpected(set.error());
  }
}

bool same(const platform::FileIdentity& a, const platform::FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The entry `name` of the open folder `dir`, held, when it is still `expected`.
std::expected<platform::HeldEntry, int> hold_same(const platform::OpenDir& dir, const std::string& dir_path,
                                                  const std::string& name, const platform::FileIdentity& expected) {
  auto copy = platform::dup_folder(dir);
  if (!copy) return std::unexpected(copy.error());
  auto held = platform::hold_entry(std::move(*copy), dir_path, name);
  if (!held) return std::unexpected(held.error());
  if (!same(held->identity, expected)) return std::unexpected(ESTALE);
  return held;
}

std::string remove_error_text(const platform::RemoveError& err) {
  if (!err.mount_point.empty()) return fmt::format(fmt::runtime(kMountPointInside), err.mount_point);
  return err_text(err.error);
}

// Steps that are taken back, newest first, unless the whole succeeds.
class Undo {
 public:
  ~Undo() {
    if (!kept_)
      for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) (*it)();
  }
  void push(std::function<void()> step) { steps_.push_back(std::move(step)); }
  // Takes back the newest step now.
  void pop_now() {
    steps_.back()();
    steps_.pop_back();
  }
  void keep() { kept_ = true; }

 private:
  std::vector<std::function<void()>> steps_;
  bool kept_ = false;
};

// Puts the item in place of the destination: never replacing anything but
// the old entry of "overwrite" (held as `old`), whose removal and the item's
// leaving the Trash were checked before. The item is first set aside in its
// files/ folder under a name nothing else uses and must still be the entry
// that was held; across volumes it is copied from there beside the
// destination and checked, and only then renamed in. Any failure takes
// every step back in reverse: the copy goes, the item returns to its name
// in the Trash, the old entry to its own. Gives whether the item has left
// the Trash entirely (false when a copy is in place but a rest of the item
// could not be removed; that rest keeps its name and record).
std::expected<bool, std::string> place_item(const Source& src, const Destination& dst,
                                            const std::optional<platform::HeldEntry>& old, bool is_folder,
                                            std::uint64_t salt) {
  const platform::OpenDir& files = src.entry.parent;
  const std::string& name = src.entry.name;
  auto failed = [](int err) { return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed), err_text(err))); };
  // A mount inside the item would be copied across and could never leave
  // the Trash: found out now, while the item still has its own name.
  const auto mount = platform::mount_within(src.entry);
  // The names the undo steps use live longer than the steps.
  std::string item_aside, old_aside, temp;
  Undo undo;

  if (auto set = set_aside(files, name, salt); set) {
    item_aside = std::move(*set);
  } else {
    if (set.error() == ENOENT && !platform::exists_at(files, name)) return std::unexpected(std::string(kFileNotFound));
    return failed(set.error());
  }
  undo.push([&] { (void)platform::rename_noreplace_at(files, item_aside, files, name); });
  auto item = hold_same(files, src.entry.parent_path, item_aside, src.entry.identity);
  if (!item) return failed(item.error());

  auto set_old_aside = [&]() -> std::expected<void, std::string> {
    if (!old) return {};
    auto set = set_aside(dst.dir, dst.leaf, salt);
    if (!set) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(set.error())));
    old_aside = std::move(*set);
    undo.push([&] { (void)platform::rename_noreplace_at(dst.dir, old_aside, dst.dir, dst.leaf); });
    if (auto there = platform::identity_at(dst.dir, old_aside); !there || !same(*there, old->identity))
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(ESTALE)));
    return {};
  };

  if (auto set = set_old_aside(); !set) return std::unexpected(set.error());
  auto moved = platform::rename_noreplace_at(files, item_aside, dst.dir, dst.leaf);
  if (moved) {
    undo.push([&] { (void)platform::rename_noreplace_at(dst.dir, dst.leaf, files, item_aside); });
  } else if (moved.error() == EEXIST) {
    return std::unexpected(fmt::format(fmt::runtime(kDestExists), dst.text));
  } else {
    // Another volume: the old entry stays where it is while the item is copied.
    if (old) undo.pop_now();
    const int rename_err = moved.error();
    auto copy_failed = [&](const std::string& why) {
      return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed),
                                         is_folder ? why : fmt::format(fmt::runtime(kBothFailed), err_text(rename_err), why)));
    };
    if (mount) return copy_failed(fmt::format(fmt::runtime(kMountPointInside), *mount));
    if (auto blocker = platform::removal_blocker(*item)) return copy_failed(remove_error_text(*blocker));
    std::expected<void, int> copied;
    for (int tries = 0; tries < 100; ++tries) {  // a restore beside this one may take the free name first
      temp = free_name(dst.dir, salt);
      copied = platform::copy_held_entry(*item, dst.dir, temp);
      if (copied || copied.error() != EEXIST) break;
    }
    if (!copied) return copy_failed(err_text(copied.error()));
    auto made = platform::identity_at(dst.dir, temp);
    if (!made) return copy_failed(err_text(made.error()));
    undo.push([&, made = *made] {
      if (auto copy = hold_same(dst.dir, dst.dir_path, temp, made)) (void)platform::remove_entry(*copy);
    });
    if (auto set = set_old_aside(); !set) return std::unexpected(set.error());
    if (auto in = platform::rename_noreplace_at(dst.dir, temp, dst.dir, dst.leaf); !in) {
      if (in.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dst.text));
      return copy_failed(err_text(in.error()));
    }
    undo.push([&] { (void)platform::rename_noreplace_at(dst.dir, dst.leaf, dst.dir, temp); });
  }

  if (old) {
    auto aside = hold_same(dst.dir, dst.dir_path, old_aside, old->identity);
    if (!aside) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(aside.error())));
    if (auto removed = platform::remove_entry(*aside); !removed)
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, remove_error_text(removed.error())));
  }
  undo.keep();
  if (temp.empty()) return true;
  // The copy is in place: the item leaves the Trash, if it is still the one held.
  auto left = hold_same(files, src.entry.parent_path, item_aside, src.entry.identity);
  if (left && platform::remove_entry(*left)) return true;
  (void)platform::rename_noreplace_at(files, item_aside, files, name);
  return false;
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

  const auto guarded = guarded_folders(ctx);
  auto held = hold_destination(*chosen, guarded);
  if (!held) return std::unexpected(held.error());
  Destination& dst = *held;
  const bool overwrite = strategy == "overwrite";
  if (!overwrite && platform::exists_at(dst.dir, dst.leaf)) {
    dst.text = renamed_destination(dst.text, ctx.now_seconds);
    dst.leaf = fs::path(dst.text).filename().string();
    if (is_protected_location(dst.text, ctx)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dst.text));
  }

  // "overwrite": the old entry is judged on what is held there, and must be
  // removable as a whole before anything is done.
  std::optional<platform::HeldEntry> old;
  if (overwrite && platform::exists_at(dst.dir, dst.leaf)) {
    auto dir = platform::dup_folder(dst.dir);
    if (!dir) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(dir.error())));
    auto entry = platform::hold_entry(std::move(*dir), dst.dir_path, dst.leaf);
    if (!entry) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(entry.error())));
    if (guard::paths_equal(dst.text, src->entry.path()) || guard::paths_equal(dst.text, req.trash_path) ||
        same(entry->identity, src->entry.identity))
      return std::unexpected(std::string(kOverwriteSelf));
    if (entry->identity.is_dir) {
      const platform::FolderId self{entry->identity.device, entry->identity.inode};
      if (const Guarded* g = guarded_in({self}, guarded))
        return std::unexpected(g->entry.empty() ? fmt::format(fmt::runtime(kNotAllowed), dst.text)
                                                : fmt::format(fmt::runtime(kCannotReplace), dst.text,
                                                              fmt::format(fmt::runtime(kProtectedFolder), dst.text, g->entry)));
      if (ctx.home)
        if (auto home = platform::file_identity(*ctx.home, true); home && same(*home, entry->identity))
          return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dst.text));
    }
    if (auto blocker = platform::removal_blocker(*entry))
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, remove_error_text(*blocker)));
    old = std::move(*entry);
  }

  auto placed = place_item(*src, dst, old, is_folder, ctx.now_seconds);
  if (!placed) return std::unexpected(placed.error());
  // The record goes with the item; a rest that could not leave keeps it.
  if (*placed) (void)platform::unlink_at(src->trash.info, src->entry.name + std::string(kInfoSuffix));
  return RestoreOutcome{false, false, dst.text};
}

}  // namespace trash
