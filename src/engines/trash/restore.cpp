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
#include "engines/trash/restore_journal.h"
#include "engines/trash/trash_info.h"
#include "platform/dir_reader.h"
#include "core/path_guard.h"
#include "platform/env.h"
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
constexpr std::string_view kAsideName = kAsidePrefix;
constexpr std::size_t kMaxJournalBytes = 64 * 1024;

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
    // One operation at a time in this trash: an Empty Trash or a delete
    // under way ends before the item is looked at.
    if (!platform::lock_trash(*trash, true)) return std::nullopt;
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

// Where the journal of a restore under way is kept, and how it is
// written again after each step that sets something aside.
class Journal {
 public:
  explicit Journal(const platform::OpenDir& info) : info_(info) {}
  RestoreJournal data;
  std::string name;  // in info/
  // Claims the journal's name for the aside `data.aside`. Error: errno.
  int create() {
    name = data.aside + std::string(kJournalSuffix);
    auto made = platform::write_file_at(info_, name, journal_text(data), false);
    return made ? 0 : made.error();
  }
  int save() {
    auto saved = platform::write_file_at(info_, name, journal_text(data), true);
    return saved ? 0 : saved.error();
  }
  void drop() {
    if (!name.empty()) (void)platform::unlink_at(info_, name);
  }

 private:
  const platform::OpenDir& info_;
};

bool same_id(const platform::FileIdentity& id, std::uint64_t device, std::uint64_t inode) {
  return id.device == device && id.inode == inode;
}

// Moves the entry `from` of `from_dir` to the free name `to` of `to_dir`,
// only when it is still `expected`.
void move_back(const platform::OpenDir& from_dir, const std::string& from, const platform::OpenDir& to_dir,
               const std::string& to, const platform::FileIdentity& expected) {
  if (auto now = platform::identity_at(from_dir, from); now && same(*now, expected))
    (void)platform::rename_noreplace_at(from_dir, from, to_dir, to);
}

// Removes the folder `name` of `dir` (at `dir_path`) with all it holds,
// only when it is still the folder `id`.
std::expected<void, platform::RemoveError> remove_own_folder(const platform::OpenDir& dir, const std::string& dir_path,
                                                            const std::string& name, const platform::FolderId& id) {
  auto copy = platform::dup_folder(dir);
  if (!copy) return std::unexpected(platform::RemoveError{copy.error(), {}});
  auto held = platform::hold_entry(std::move(*copy), dir_path, name);
  if (!held) return std::unexpected(platform::RemoveError{held.error(), {}});
  if (!held->identity.is_dir || !same_id(held->identity, id.first, id.second))
    return std::unexpected(platform::RemoveError{ESTALE, {}});
  return platform::remove_entry(*held);
}

// Puts the item in place of the destination, never replacing anything but
// the old entry of "overwrite" (held as `old`), whose removal and the item's
// leaving the Trash were checked before. Each step is written in the
// journal (restore_journal.h) before it sets anything aside, so the next
// listing can put right what an interrupted restore leaves. The item is
// first set aside in its files/ folder under a name nothing else uses and
// must still be the entry that was held; it then goes into a folder of the
// restore's own beside the destination (renamed, or across volumes copied
// from what is held and checked), and from there into place: renamed to a
// free destination, or exchanged with the old entry in one step, so the
// destination's name is never free for another to take; the old entry,
// now in the restore's folder, is removed with it only after that. Any
// failure takes every step back in reverse. Gives whether the item has
// left the Trash entirely (false when a copy is in place but a rest of the
// item could not be removed; that rest keeps its name and record).
std::expected<bool, std::string> place_item(const Source& src, const Destination& dst,
                                            const std::optional<platform::HeldEntry>& old, bool is_folder,
                                            std::uint64_t salt, Journal& journal) {
  const platform::OpenDir& files = src.entry.parent;
  const std::string& name = src.entry.name;
  auto failed = [](int err) { return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed), err_text(err))); };
  // A mount inside the item would be copied across and could never leave
  // the Trash: found out now, while the item still has its own name.
  const auto mount = platform::mount_within(src.entry);
  RestoreJournal& j = journal.data;
  j.item = name;
  j.item_device = src.entry.identity.device;
  j.item_inode = src.entry.identity.inode;
  j.folder = dst.dir_path;
  auto folder_id = platform::folder_identity(dst.dir);
  if (!folder_id) return failed(folder_id.error());
  j.folder_device = folder_id->first;
  j.folder_inode = folder_id->second;
  // What the undo steps use lives longer than the steps.
  platform::OpenDir own;
  const std::string inner(kInnerName);
  platform::FileIdentity placed = src.entry.identity;
  Undo undo;

  for (int tries = 0;; ++tries) {
    j.aside = free_name(files, salt);
    const int err = journal.create();
    if (!err) break;
    if (err != EEXIST || tries >= 100) return failed(err);
  }
  undo.push([&] { journal.drop(); });
  if (auto set = platform::rename_noreplace_at(files, name, files, j.aside); !set) {
    if (set.error() == ENOENT && !platform::exists_at(files, name)) return std::unexpected(std::string(kFileNotFound));
    return failed(set.error());
  }
  // Whatever was set aside goes back, even what a swap put there in place
  // of the item: nothing the restore moved is left hidden.
  undo.push([&] { (void)platform::rename_noreplace_at(files, j.aside, files, name); });
  auto item = hold_same(files, src.entry.parent_path, j.aside, src.entry.identity);
  if (!item) return failed(item.error());

  // The restore's own folder beside the destination, named in the journal first.
  for (int tries = 0;; ++tries) {
    j.temp = free_name(dst.dir, salt);
    if (int err = journal.save()) return failed(err);
    bool made = false;
    auto dir = platform::open_or_make_folder_at(dst.dir, j.temp, &made);
    if (dir && made) {
      own = std::move(*dir);
      break;
    }
    if (tries >= 100) return failed(dir ? EEXIST : dir.error());
  }
  auto own_id = platform::folder_identity(own);
  if (!own_id) {
    (void)platform::remove_empty_folder_at(dst.dir, j.temp);
    return failed(own_id.error());
  }
  j.temp_id = *own_id;
  undo.push([&, id = *own_id] { (void)remove_own_folder(dst.dir, dst.dir_path, j.temp, id); });
  if (int err = journal.save()) return failed(err);

  bool copied = false;
  if (auto moved = platform::rename_noreplace_at(files, j.aside, own, inner); moved) {
    undo.push([&] { (void)platform::rename_noreplace_at(own, inner, files, j.aside); });
  } else {
    // Another volume: the item is copied from what is held.
    const int rename_err = moved.error();
    auto copy_failed = [&](const std::string& why) {
      return std::unexpected(fmt::format(fmt::runtime(kRestoreFailed),
                                         is_folder ? why : fmt::format(fmt::runtime(kBothFailed), err_text(rename_err), why)));
    };
    if (mount) return copy_failed(fmt::format(fmt::runtime(kMountPointInside), *mount));
    if (auto blocker = platform::removal_blocker(*item)) return copy_failed(remove_error_text(*blocker));
    if (auto copy = platform::copy_held_entry(*item, own, inner); !copy) return copy_failed(err_text(copy.error()));
    auto made = platform::identity_at(own, inner);
    if (!made) return copy_failed(err_text(made.error()));
    placed = *made;
    copied = true;
  }

  if (old) {
    if (auto swapped = platform::rename_exchange_at(own, inner, dst.dir, dst.leaf); !swapped) {
      if (swapped.error() == ENOENT) return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(ESTALE)));
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, err_text(swapped.error())));
    }
    // What came out must be the old entry that was judged: anything else
    // took its place meanwhile and goes back where it was, untouched.
    auto out = platform::identity_at(own, inner);
    if (!out || !same(*out, old->identity)) {
      (void)platform::rename_exchange_at(own, inner, dst.dir, dst.leaf);
      return std::unexpected(fmt::format(fmt::runtime(kDestExists), dst.text));
    }
    undo.push([&] {
      if (auto now = platform::identity_at(dst.dir, dst.leaf); now && same(*now, placed))
        (void)platform::rename_exchange_at(own, inner, dst.dir, dst.leaf);
    });
  } else {
    if (auto in = platform::rename_noreplace_at(own, inner, dst.dir, dst.leaf); !in) {
      if (in.error() == EEXIST) return std::unexpected(fmt::format(fmt::runtime(kDestExists), dst.text));
      return failed(in.error());
    }
    undo.push([&] { move_back(dst.dir, dst.leaf, own, inner, placed); });
  }
  j.placed = true;
  (void)journal.save();

  // The restore's folder goes, with the old entry in it.
  if (auto removed = remove_own_folder(dst.dir, dst.dir_path, j.temp, *own_id); !removed) {
    j.placed = false;
    (void)journal.save();
    if (old)
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, remove_error_text(removed.error())));
    return failed(removed.error().error);
  }
  undo.keep();
  if (!copied) return true;
  // The copy is in place: the item leaves the Trash, if it is still the one held.
  auto left = hold_same(files, src.entry.parent_path, j.aside, src.entry.identity);
  if (left && platform::remove_entry(*left)) return true;
  (void)platform::rename_noreplace_at(files, j.aside, files, name);
  return false;
}

// Puts right what one interrupted restore left, as its journal says: its
// own folder beside the destination goes (an item renamed into it comes
// back to the Trash first), and the item set aside in files/ gets its name
// back, or, once a copy of it was in place, goes. Each leftover must be
// where the journal says and be what it says by identity; nothing else is
// touched. False when something could not be reached and the journal stays.
bool repair_one(const platform::OpenTrash& trash, const std::string& files_path, const RestoreJournal& j) {
  bool done = true;
  if (!j.temp.empty()) {
    auto folder = platform::reach_folder(j.folder);
    auto id = folder ? platform::folder_identity(*folder) : std::unexpected(folder.error());
    if (folder && id && id->first == j.folder_device && id->second == j.folder_inode) {
      auto own = platform::identity_at(*folder, j.temp);
      if (own && own->is_dir && j.temp_id && same_id(*own, j.temp_id->first, j.temp_id->second)) {
        if (auto dir = platform::open_folder_at(*folder, j.temp.c_str()); dir && !j.placed) {
          if (auto inner = platform::identity_at(*dir, std::string(kInnerName));
              inner && same_id(*inner, j.item_device, j.item_inode))
            if (!platform::rename_noreplace_at(*dir, std::string(kInnerName), trash.files, j.item))
              (void)platform::rename_noreplace_at(*dir, std::string(kInnerName), trash.files, j.aside);
        }
        if (!remove_own_folder(*folder, j.folder, j.temp, *j.temp_id)) done = false;
      } else if (own && own->is_dir && !j.temp_id) {
        // Made but not yet written down: only ever empty, and only removed so.
        (void)platform::remove_empty_folder_at(*folder, j.temp);
      } else if (!own && own.error() != ENOENT) {
        done = false;
      }
    } else if (!folder && folder.error() != ENOENT) {
      done = false;
    }
  }
  if (auto aside = platform::identity_at(trash.files, j.aside); aside && same_id(*aside, j.item_device, j.item_inode)) {
    bool gone = false;
    if (j.placed) {
      auto dir = platform::dup_folder(trash.files);
      if (dir)
        if (auto held = platform::hold_entry(std::move(*dir), files_path, j.aside); held && same(held->identity, *aside))
          gone = platform::remove_entry(*held).has_value();
    }
    if (!gone && !platform::rename_noreplace_at(trash.files, j.aside, trash.files, j.item)) done = false;
  }
  if (j.placed && !platform::exists_at(trash.files, j.item))
    (void)platform::unlink_at(trash.info, j.item + std::string(kInfoSuffix));
  return done;
}

}  // namespace

void repair_interrupted_restores(const platform::TrashPlace& place) {
  auto trash = platform::open_trash(place, false);
  if (!trash) return;
  // A restore under way holds the lock: its leftovers are not leftovers yet.
  if (!platform::lock_trash(*trash, false)) return;
  auto files_path = platform::held_folder_path(trash->files);
  if (!files_path) return;
  std::vector<std::string> journals;
  (void)platform::read_dir_entries(trash->info, [&](const platform::RawEntry& e) {
    if (e.name.starts_with(kAsidePrefix) && e.name.ends_with(kJournalSuffix)) journals.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  for (const auto& name : journals) {
    auto text = platform::read_file_at(trash->info, name, kMaxJournalBytes);
    if (!text) continue;
    auto journal = parse_journal(*text);
    // Not a journal of ours after all (or not for its own name): left alone.
    if (!journal || journal->aside + std::string(kJournalSuffix) != name) continue;
    if (repair_one(*trash, *files_path, *journal)) (void)platform::unlink_at(trash->info, name);
  }
}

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
      // A folder holding a trash in use (the data folder, or one above it)
      // holds the item being restored or other items: never replaced.
      if (holds_a_trash(self, ctx.trashes)) return std::unexpected(fmt::format(fmt::runtime(kNotAllowed), dst.text));
    }
    if (auto blocker = platform::removal_blocker(*entry))
      return std::unexpected(fmt::format(fmt::runtime(kCannotReplace), dst.text, remove_error_text(*blocker)));
    old = std::move(*entry);
  }

  Journal journal(src->trash.info);
  auto placed = place_item(*src, dst, old, is_folder, ctx.now_seconds, journal);
  if (!placed) return std::unexpected(placed.error());
  // The record goes with the item; a rest that could not leave keeps it.
  if (*placed) (void)platform::unlink_at(src->trash.info, src->entry.name + std::string(kInfoSuffix));
  journal.drop();
  return RestoreOutcome{false, false, dst.text};
}

}  // namespace trash
