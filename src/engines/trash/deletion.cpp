#include "engines/trash/deletion.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "engines/trash/listed_file.h"
#include "engines/trash/trash_info.h"
#include "platform/content_reader.h"
#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/remover.h"
#include "platform/trash_mover.h"

namespace trash {
namespace {

// The folders of one trash, by identity.
struct TrashIds {
  platform::FolderId base, files, info;
};

std::optional<platform::FolderId> id_of(const std::filesystem::path& path) {
  auto id = platform::file_identity(path, false);
  if (!id) return std::nullopt;
  return platform::FolderId{id->device, id->inode};
}

std::vector<TrashIds> trash_ids(const std::vector<platform::TrashPlace>& places) {
  std::vector<TrashIds> out;
  for (const auto& place : places) {
    auto base = id_of(place.base);
    if (!base) continue;
    out.push_back({*base, id_of(place.base / "files").value_or(*base), id_of(place.base / "info").value_or(*base)});
  }
  return out;
}

bool holds(const std::vector<platform::FolderId>& chain, const platform::FolderId& id) {
  return std::find(chain.begin(), chain.end(), id) != chain.end();
}

}  // namespace

bool holds_a_trash(const platform::FolderId& folder, const std::vector<platform::TrashPlace>& places) {
  for (const auto& place : places) {
    auto trash = platform::open_trash(place, false);
    if (!trash) continue;
    if (holds(platform::folder_chain(trash->base), folder)) return true;
  }
  return false;
}

namespace {

// The refusal for what the held entry is or lies in, judged on identities:
// a protected folder, or a trash's own folders and records.
std::optional<std::string> refusal(const platform::HeldEntry& held, const std::string& shown,
                                   const DeleteChecks& checks) {
  auto chain = platform::folder_chain(held.parent);
  if (held.identity.is_dir) chain.insert(chain.begin(), {held.identity.device, held.identity.inode});
  for (const auto& folder : checks.protected_folders)
    if (holds(chain, folder.id)) return fmt::format(fmt::runtime(kProtectedFolder), shown, folder.entry);
  const platform::FolderId self{held.identity.device, held.identity.inode};
  const platform::FolderId parent = chain.size() > (held.identity.is_dir ? 1u : 0u)
                                        ? chain[held.identity.is_dir ? 1 : 0]
                                        : platform::FolderId{};
  for (const auto& ids : trash_ids(checks.trashes)) {
    // Items in files/ may go; the trash, files/, info/ and what info/ holds may not.
    if (self == ids.base || self == ids.files || self == ids.info || parent == ids.base || holds(chain, ids.info))
      return fmt::format(fmt::runtime(kTrashOwnFolders), shown);
  }
  // Nor a folder that holds a trash in use, at any depth.
  if (held.identity.is_dir && holds_a_trash(self, checks.trashes))
    return fmt::format(fmt::runtime(kTrashOwnFolders), shown);
  return std::nullopt;
}

std::expected<platform::HeldEntry, std::string> hold(const guard::DeleteTarget& target, const DeleteChecks& checks) {
  auto held = guard::hold_target(target);
  if (!held) return std::unexpected(std::string(guard::kPathChanged));
  if (auto refused = refusal(*held, target.path, checks)) return std::unexpected(*refused);
  return std::move(*held);
}

// The trash whose files/ folder holds the held entry, at any depth: it is
// in the Trash already.
const platform::TrashPlace* trash_holding(const platform::HeldEntry& held, const std::vector<platform::TrashPlace>& places) {
  const auto chain = platform::folder_chain(held.parent);
  for (const auto& place : places)
    if (auto files = id_of(place.base / "files"); files && holds(chain, *files)) return &place;
  return nullptr;
}

}  // namespace

std::optional<std::string> unusable_trash_refusal(std::string_view sent,
                                                  const std::vector<platform::TrashPlace>& candidates) {
  const std::filesystem::path path = std::filesystem::path(std::string(sent)).lexically_normal();
  for (const auto& place : candidates) {
    const auto base = place.base.lexically_normal();
    auto rel = path.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") continue;
    auto held = platform::open_trash(place, false);
    if (!held && platform::unusable_trash_error(held.error())) return fmt::format(fmt::runtime(kTrashOwnFolders), sent);
  }
  return std::nullopt;
}

namespace {

// The entry held for a move to the Trash, or why it may not go there.
std::expected<platform::HeldEntry, std::string> hold_for_trash(const guard::DeleteTarget& target,
                                                               const DeleteChecks& checks) {
  auto held = hold(target, checks);
  if (!held) return held;
  // Moved again, it would only be renamed inside the Trash, its record orphaned.
  if (trash_holding(*held, checks.trashes)) return std::unexpected(fmt::format(fmt::runtime(kAlreadyInTrash), target.path));
  if (auto mount = platform::mount_within(*held)) return std::unexpected(fmt::format(fmt::runtime(kTrashMoveMount), *mount));
  return held;
}

}  // namespace

namespace {

// The entry's folder and the name `left_at` in it, as a path to show.
std::string path_beside(const platform::HeldEntry& held, const std::string& left_at) {
  return held.parent_path == "/" ? "/" + left_at : held.parent_path + "/" + left_at;
}

// True while the held entry is still the file `listed`, as read now.
bool still_listed(const platform::HeldEntry& held, const platform::ListedStamp& listed) {
  auto now = platform::stamp_at(held.parent, held.name);
  return now && now->kind == platform::EntryKind::file && stamp_of(*now) == listed;
}

}  // namespace

std::expected<void, std::string> move_to_trash(const guard::DeleteTarget& target, const DeleteChecks& checks,
                                               const std::optional<platform::ListedStamp>& listed,
                                               platform::ListedStamp* after) {
  auto held = hold_for_trash(target, checks);
  if (!held) return std::unexpected(held.error());
  if (listed && !still_listed(*held, *listed)) return std::unexpected(std::string(guard::kPathChanged));
  auto moved = platform::move_to_trash(*held);
  if (moved) {
    if (after)
      if (auto now = platform::stamp_of_held(*held)) *after = stamp_of(*now);
    return {};
  }
  if (moved.error().no_safe_move) return std::unexpected(fmt::format(fmt::runtime(kNoSafeMove), target.path));
  if (!moved.error().changed) return std::unexpected(std::string(kTrashMoveFailed));
  if (moved.error().left_at.empty()) return std::unexpected(std::string(guard::kPathChanged));
  return std::unexpected(fmt::format(fmt::runtime(kChangedLeftAt), moved.error().left_at));
}

std::expected<void, std::string> check_move_to_trash(const guard::DeleteTarget& target, const DeleteChecks& checks) {
  auto held = hold_for_trash(target, checks);
  if (!held) return std::unexpected(held.error());
  return {};
}

std::expected<void, std::string> delete_permanently(const guard::DeleteTarget& target, const DeleteChecks& checks) {
  auto held = hold(target, checks);
  if (!held) return std::unexpected(held.error());
  // What lies in a trash goes while no other operation works in that trash
  // (a restore might be moving it out), and only if it is still there then.
  std::optional<platform::OpenTrash> locked;
  if (const platform::TrashPlace* place = trash_holding(*held, checks.trashes)) {
    auto trash = platform::open_trash(*place, false);
    if (!trash) return std::unexpected(std::string(guard::kPathChanged));
    if (auto held_lock = platform::lock_trash(*trash, true); !held_lock)
      return std::unexpected(held_lock.error() == EWOULDBLOCK ? trash_busy_text(*place) : std::string(guard::kPathChanged));
    auto files = platform::folder_identity(trash->files);
    auto now = platform::identity_at(held->parent, held->name);
    if (!files || !holds(platform::folder_chain(held->parent), *files) || !now || now->device != held->identity.device ||
        now->inode != held->identity.inode)
      return std::unexpected(std::string(guard::kPathChanged));
    locked = std::move(*trash);
  }
  // An item of the trash (a direct entry of files/) takes its record with it.
  std::optional<platform::RecordOf> record;
  if (locked && platform::folder_identity(locked->files) == platform::folder_identity(held->parent))
    record = platform::RecordOf{&locked->info, held->name + std::string(kInfoSuffix)};
  auto removed = platform::remove_entry(*held, record);
  if (!removed) {
    const auto& err = removed.error();
    if (!err.mount_point.empty())
      return std::unexpected(fmt::format(fmt::runtime(kCannotRemove), target.path,
                                         fmt::format(fmt::runtime(kMountPointInside), err.mount_point)));
    const std::string left_at = err.left_at.empty() ? std::string() : path_beside(*held, err.left_at);
    if (err.error == ESTALE && !left_at.empty()) return std::unexpected(fmt::format(fmt::runtime(kChangedLeftAt), left_at));
    if (err.error == ESTALE) return std::unexpected(std::string(guard::kPathChanged));
    if (err.error == ENOENT) return std::unexpected(fmt::format(fmt::runtime(kNotFound), target.path));
    if (!left_at.empty())
      return std::unexpected(fmt::format(fmt::runtime(kRemoveLeftAt), target.path, platform::os_error_text(err.error), left_at));
    return std::unexpected(fmt::format(fmt::runtime(kCannotRemove), target.path, platform::os_error_text(err.error)));
  }
  return {};
}

namespace {

// The names in the held folder `dir`, sorted; the errno of a failed read in `err`.
std::vector<std::string> names_in(const platform::OpenDir& dir, int& err) {
  std::vector<std::string> names;
  err = platform::read_dir_entries(dir, [&](const platform::RawEntry& e) {
    names.emplace_back(e.name);
    return true;
  }, platform::EntryDetail::names);
  std::sort(names.begin(), names.end());
  return names;
}

// The reply text of an emptying that left `left` behind or met `first`.
std::string empty_failure(int first, std::size_t removed, const std::vector<std::string>& left) {
  const unsigned code = (first == EACCES || first == EPERM) ? kAccessDeniedCode : kFailureCode;
  std::string text = fmt::format(fmt::runtime(kEmptyFailed), code);
  text += "\n" + fmt::format(fmt::runtime(kRemovedCount), removed);
  for (std::size_t i = 0; i < left.size() && i < kNotRemovedListed; ++i)
    text += "\n" + fmt::format(fmt::runtime(kNotRemoved), left[i]);
  if (left.size() > kNotRemovedListed)
    text += "\n" + fmt::format(fmt::runtime(kMoreNotRemoved), left.size() - kNotRemovedListed);
  return text;
}

}  // namespace

std::string trash_busy_text(const platform::TrashPlace& place) {
  return fmt::format(fmt::runtime(kTrashBusy), place.base.string());
}

std::expected<void, std::string> empty_trashes(const std::vector<platform::TrashPlace>& places) {
  std::optional<std::string> busy;  // the first trash another operation kept
  int first = 0;
  auto note = [&](int err) {
    if (!first && err != ENOENT) first = err;
  };
  std::size_t removed = 0;        // items of a files/ folder that are gone
  std::vector<std::string> left;  // what is still in a files/ folder afterwards
  for (const auto& place : places) {
    auto trash = platform::open_trash(place, false);
    if (!trash) {
      // A trash that is a link, a mount point or not the user's own is not touched.
      if (!platform::unusable_trash_error(trash.error())) note(trash.error());
      continue;
    }
    // No restore or delete works in this trash while it is emptied.
    if (auto locked = platform::lock_trash(*trash, true); !locked) {
      if (locked.error() == EWOULDBLOCK && !busy) busy = trash_busy_text(place);
      note(locked.error());
      continue;
    }
    // What was there before and what is there after, both read under the
    // lock: the difference is what went. Whatever stopped the walk is said
    // (a folder moved away mid-walk gives ESTALE); an entry gone by itself
    // is no failure.
    int read_err = 0;
    const std::vector<std::string> before = names_in(trash->files, read_err);
    note(read_err);
    if (auto emptied = platform::remove_contents(trash->files); !emptied) note(emptied.error().error);
    const std::vector<std::string> after = names_in(trash->files, read_err);
    note(read_err);
    for (const auto& name : before) removed += !std::binary_search(after.begin(), after.end(), name);
    const std::string files_path = (place.base / "files").string();
    for (const auto& name : after) left.push_back(files_path + "/" + name);
    std::vector<std::string> records;
    if (int err = platform::read_dir_entries(trash->info, [&](const platform::RawEntry& e) {
          if (e.name.ends_with(kInfoSuffix)) records.emplace_back(e.name);
          return true;
        }))
      note(err);
    for (const auto& record : records) {
      const std::string item = record.substr(0, record.size() - kInfoSuffix.size());
      if (platform::exists_at(trash->files, item)) continue;  // its item could not be removed: keep the record
      if (auto gone = platform::unlink_at(trash->info, record); !gone) note(gone.error());
    }
    // The cached folder sizes describe items that are gone now.
    (void)platform::unlink_at(trash->base, "directorysizes");
  }
  if (!first && left.empty()) return {};
  // The other trashes were emptied; this one can be once its operation ends.
  if (busy) return std::unexpected(*busy);
  if (!first) first = EIO;
  return std::unexpected(empty_failure(first, removed, left));
}

}  // namespace trash
