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
bool exists_nofollow(const std::string& p) { return platform::file_identity(p, false).has_value(); }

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

// The trash whose files/ folder holds `trash_path` directly, with the name
// of the entry: the exact bytes, never a look-alike.
struct Source {
  const platform::TrashPlace* place = nullptr;
  std::string name;
  std::string path;
};

std::optional<Source> find_source(const std::string& trash_path, const RestoreContext& ctx) {
  fs::path p(trash_path);
  std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto parent = platform::real_path(p.parent_path().empty() ? fs::path(".") : p.parent_path());
  if (!parent) return std::nullopt;
  for (const auto& place : ctx.trashes) {
    auto files = platform::real_path(place.base / "files");
    if (!files || *files != *parent) continue;
    std::string dir = files->string();
    if (exists_nofollow(dir + "/" + name)) return Source{&place, name, dir + "/" + name};
    return std::nullopt;
  }
  return std::nullopt;
}

std::string record_path(const Source& src) {
  auto text = platform::read_file(src.place->base / "info" / (src.name + std::string(kInfoSuffix)));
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
  if (!ctx.home) return src.name;
  return (fs::path(*ctx.home) / src.name).string();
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

// A free name beside `dest` for a copy or a replaced entry.
std::string beside(const std::string& dest, std::uint64_t salt) {
  fs::path p(dest);
  for (std::uint64_t i = 0;; ++i) {
    fs::path cand = p.parent_path() / fmt::format("{}{}-{}", kAsideName, salt, i);
    if (!exists_nofollow(cand.string())) return cand.string();
  }
}

// Moves src to dest without replacing anything; across volumes by a copy
// beside dest that is renamed in, then the source removed.
std::expected<void, std::string> move_item(const std::string& src, const std::string& dest, bool is_folder,
                                           std::uint64_t salt) {
  auto moved = platform::rename_noreplace(src, dest);
  if (moved) return {};
  if (moved.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dest));
  // Another restore took the item first.
  if (moved.error() == ENOENT && !exists_nofollow(src)) return std::unexpected(std::string(kFileNotFound));
  const int rename_err = moved.error();
  const std::string temp = beside(dest, salt);
  auto fail = [&](int err) {
    return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed),
                                       is_folder ? err_text(err)
                                                 : fmt::format(fmt::runtime(kBothFailed), err_text(rename_err), err_text(err))));
  };
  if (auto copied = platform::copy_entry(src, temp); !copied) return fail(copied.error());
  if (auto in = platform::rename_noreplace(temp, dest); !in) {
    (void)platform::remove_path(temp);
    if (in.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dest));
    return fail(in.error());
  }
  if (auto removed = platform::remove_path(src); !removed) return fail(removed.error());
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
  auto own = platform::file_identity(src->path, false);
  if (!own) return std::unexpected(std::string(kFileNotFound));
  const bool is_folder = own->is_dir;

  auto chosen = choose_destination(req, *src, ctx);
  if (!chosen) return std::unexpected(chosen.error());
  std::string dest = *chosen;
  if (strategy == "probe") return RestoreOutcome{true, exists_follow(dest), dest};

  const bool overwrite = strategy == "overwrite";
  if (!overwrite && exists_nofollow(dest)) dest = renamed_destination(dest, ctx.now_seconds);
  if (is_protected_location(dest, ctx)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dest));

  // "overwrite": the old entry goes aside first and is removed only once the
  // item is in its place; a failed move puts it back.
  std::optional<std::string> aside;
  if (overwrite && exists_nofollow(dest)) {
    if (guard::paths_equal(dest, src->path) || guard::paths_equal(dest, req.trash_path))
      return std::unexpected(std::string(kOverwriteSelf));
    if (ctx.delete_guard)
      if (auto refusal = ctx.delete_guard(dest)) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dest, *refusal));
    aside = beside(dest, ctx.now_seconds);
    if (auto set = platform::rename_noreplace(dest, *aside); !set)
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dest, err_text(set.error())));
  }
  auto put_back = [&] {
    if (aside) (void)platform::rename_noreplace(*aside, dest);
  };

  const std::string parent = fs::path(dest).parent_path().string();
  if (!parent.empty())
    if (auto made = platform::make_dirs(parent); !made) {
      put_back();
      return std::unexpected(fmt::format(fmt::runtime(kCannotCreate), parent, err_text(made.error())));
    }
  if (auto moved = move_item(src->path, dest, is_folder, ctx.now_seconds); !moved) {
    put_back();
    return std::unexpected(moved.error());
  }
  if (aside) (void)platform::remove_path(*aside);
  (void)platform::unlink_entry((src->place->base / "info" / (src->name + std::string(kInfoSuffix))).string());
  return RestoreOutcome{false, false, dest};
}

}  // namespace trash
