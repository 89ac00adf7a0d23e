#include "platform/trash_places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/act_journal.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/held_path.h"
#include "platform/linux/fd_lock.h"
#include "platform/mounts.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// A real folder (not a link) owned by `uid`.
bool own_real_dir(const fs::path& p, unsigned uid, struct stat* out = nullptr) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != uid) return false;
  if (out) *out = st;
  return true;
}

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// Whether the volume of the open folder `dir` (mode `mode`, writable by
// others) keeps the modes it is given: its write bits for others are taken
// away, and when that holds they are given back at once (the folder is the
// user's, and stays as it was). Volumes that take their modes from mount
// options (FAT, exFAT, NTFS through FUSE) show every folder writable by
// all, and either refuse the change or take it without keeping it.
//
// The mode before is journaled first: a process ended between the two
// changes leaves the journal, and the next start gives the bits back
// (give_back_probed_mode). Without a journal there is no probe, and the
// folder counts as keeping modes (refused, never less protected).
bool keeps_modes(const OpenDir& dir, mode_t mode) {
  const mode_t perms = mode & 07777;
  auto path = held_folder_path(dir);
  if (!path) return true;
  auto folder = journal_folder_of(dir, *path);
  if (!folder) return true;
  ActRecord record;
  record.kind = ActRecord::Kind::mode;
  record.from = *folder;
  record.mode = static_cast<std::uint32_t>(perms);
  auto journal = ActJournal::begin(record);
  if (!journal) return true;
  if (::fchmod(dir.fd(), perms & ~kOthersWrite) != 0) return !(errno == EPERM || errno == EOPNOTSUPP || errno == EROFS);
  act_point("mode");
  struct stat now {};
  if (::fstat(dir.fd(), &now) != 0) return true;
  if (now.st_mode & kOthersWrite) return false;
  (void)::fchmod(dir.fd(), perms);
  return true;
}

// A trash folder's name, or files/ or info/ inside one.
bool trash_folder_path(const fs::path& p) {
  const auto is_trash = [](const std::string& name) {
    return name == ".Trash" || name == ".Trash-" + std::to_string(::getuid()) || name == "Trash";
  };
  const std::string name = p.filename().string();
  if (is_trash(name)) return true;
  return (name == "files" || name == "info") && is_trash(p.parent_path().filename().string());
}

// A real folder of the user that nobody else may write; on a volume that
// cannot keep modes, a real folder of the user (as the desktop's own trash
// takes it there).
int check_own(const OpenDir& dir) {
  struct stat st {};
  if (::fstat(dir.fd(), &st) != 0) return errno;
  if (st.st_uid != ::getuid()) return EPERM;
  if ((st.st_mode & kOthersWrite) && keeps_modes(dir, st.st_mode)) return EPERM;
  return 0;
}

// files/ or info/ of the trash `base` (on the mount `base_mount`): a real
// folder of the user's on the same mount as the trash folder.
std::expected<OpenDir, int> open_own_at(const OpenDir& base, const MountFacts& base_mount, const char* name,
                                        bool create) {
  if (create && ::mkdirat(base.fd(), name, 0700) != 0 && errno != EEXIST) return std::unexpected(errno);
  auto dir = open_folder_at(base, name);
  if (!dir) return std::unexpected(dir.error());
  if (int err = check_own(*dir)) return std::unexpected(err);
  auto mount = mount_facts_at(dir->fd(), "");
  if (!mount) return std::unexpected(mount.error());
  if (crosses_mount(base_mount, *mount)) return std::unexpected(EXDEV);
  return dir;
}

}  // namespace

bool give_back_probed_mode(const ActRecord& r) {
  if (r.kind != ActRecord::Kind::mode || !trash_folder_path(r.from.path)) return true;
  auto dir = reach_journal_folder(r.from);
  if (!dir) return false;
  struct stat st {};
  if (::fstat(dir->fd(), &st) != 0 || st.st_uid != ::getuid()) return true;
  const mode_t before = r.mode & 07777;
  if ((st.st_mode & 07777) == (before & ~kOthersWrite) && (before & kOthersWrite))
    (void)::fchmod(dir->fd(), (st.st_mode & 07777) | (before & kOthersWrite));
  return true;
}

std::expected<OpenTrash, int> open_trash(const TrashPlace& place, bool create) {
  auto parent = real_path(place.base.parent_path());
  if (!parent) return std::unexpected(parent.error());
  auto base = reach_folder((*parent / place.base.filename()).string());
  if (!base) return std::unexpected(base.error());
  if (int err = check_own(*base)) return std::unexpected(err);
  // A folder mounted on the trash is not the trash, whatever it holds.
  auto base_mount = mount_facts_at(base->fd(), "");
  if (!base_mount) return std::unexpected(base_mount.error());
  if (base_mount->mount_root) return std::unexpected(EXDEV);
  auto files = open_own_at(*base, *base_mount, "files", create);
  if (!files) return std::unexpected(files.error());
  auto info = open_own_at(*base, *base_mount, "info", create);
  if (!info) return std::unexpected(info.error());
  return OpenTrash{std::move(*base), std::move(*files), std::move(*info)};
}

std::expected<void, int> lock_trash(const OpenTrash& trash, bool wait) {
  const auto how_long = wait ? kTrashLockWait : std::chrono::milliseconds(0);
  const auto deadline = std::chrono::steady_clock::now() + how_long;
  if (int err = linux_lock::lock_fd(trash.base.fd(), how_long, deadline); err != 0) return std::unexpected(err);
  return {};
}

bool unusable_trash_error(int err) { return err == ELOOP || err == EPERM || err == EXDEV; }

unsigned current_uid() { return ::getuid(); }

std::optional<TrashPlace> home_trash() {
  auto data = data_dir();
  if (!data) return std::nullopt;
  return TrashPlace{*data / "Trash", {}, true};
}

std::optional<fs::path> home_trash_files_dir() {
  auto trash = home_trash();
  if (!trash) return std::nullopt;
  fs::path files = trash->base / "files";
  std::error_code ec;
  if (!fs::is_directory(files, ec)) {
    fs::create_directories(trash->base.parent_path(), ec);
    for (const fs::path& dir : {trash->base, files, trash->base / "info"}) ::mkdir(dir.c_str(), 0700);
    if (!fs::is_directory(files, ec)) return std::nullopt;
  }
  return files;
}

std::vector<std::string> mount_points_from(const std::vector<MountLine>& table) {
  std::vector<std::string> tops;
  for (const auto& mount : table)
    if (!is_pseudo_fs_type(mount.fs_type)) tops.push_back(mount.mount_point);
  return tops;
}

std::vector<TrashPlace> volume_trashes(const std::vector<std::string>& tops, unsigned uid) {
  std::vector<TrashPlace> out;
  const std::string id = std::to_string(uid);
  for (const auto& top_text : tops) {
    fs::path top(top_text);
    struct stat shared {};
    if (::lstat((top / ".Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) &&
        own_real_dir(top / ".Trash" / id, uid))
      out.push_back(TrashPlace{top / ".Trash" / id, top, false});
    if (own_real_dir(top / (".Trash-" + id), uid)) out.push_back(TrashPlace{top / (".Trash-" + id), top, false});
  }
  return out;
}

std::vector<TrashPlace> candidate_trashes() {
  std::vector<TrashPlace> all;
  if (auto home = home_trash()) all.push_back(*home);
  for (auto& place : volume_trashes(mount_points_from(read_mount_table()), current_uid())) all.push_back(place);
  return all;
}

std::vector<TrashPlace> user_trashes() {
  std::vector<TrashPlace> all = candidate_trashes();

  // One entry per real folder: a bind mount or the home trash seen again is dropped.
  std::vector<TrashPlace> unique;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
  for (auto& place : all) {
    if (auto held = open_trash(place, false); !held && unusable_trash_error(held.error())) continue;
    auto id = file_identity(place.base, true);
    if (id) {
      std::pair key{id->device, id->inode};
      if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
      seen.push_back(key);
    }
    unique.push_back(std::move(place));
  }
  return unique;
}

bool folder_in_trash(const OpenDir& dir, const std::vector<TrashPlace>& places) {
  const auto chain = folder_chain(dir);
  for (const auto& place : places) {
    auto id = file_identity(place.base, false);
    if (!id || !id->is_dir) continue;
    if (std::find(chain.begin(), chain.end(), *id) != chain.end()) return true;
  }
  return false;
}

}  // namespace platform
