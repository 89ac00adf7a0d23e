// Opening and holding folders, and reaching an entry once for everything
// that deletes or moves it. Every listing (dir_reader.h), walk and act on a
// folder's entries works relative to a folder held this way (OpenDir).
//
// The entry's parent folder is opened from "/" without following any link
// (openat2 with RESOLVE_NO_SYMLINKS), and kept open: every check (identity,
// protected folders, mounts) is made on what is held, and the act that
// follows is relative to it (unlinkat, renameat2). A folder on the way that
// is swapped for a link makes the reach fail with ELOOP; a swap after it has
// no effect on what is held. Any thread; nothing shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"
#include "platform/mounts.h"
#include "platform/unique_fd.h"

namespace platform {

// An open folder: a descriptor like any other (closed when the handle goes
// away, move-only); the name says what it holds.
using OpenDir = UniqueFd;

// Opens a folder; with !follow_link a final symbolic link is refused
// (O_NOFOLLOW). Error: errno.
std::expected<OpenDir, int> open_dir(const std::string& path, bool follow_link);

// How open_below goes down: by default no link is followed and no mount
// crossed; a walk that follows links, or enters mounts, says so.
struct BelowRules {
  bool follow_links = false;
  bool cross_mounts = false;
};

// Opens the folder `rel` (a relative path, "" for `top` itself) below the
// open folder `top` without following any link or crossing any mount on the
// way (unless `rules` allow it), the last component included, in pieces, so
// a path longer than the kernel takes in one call still opens. Errors:
// ELOOP for a link, EXDEV for a mount point, else the errno of the piece
// that failed.
std::expected<OpenDir, int> open_below(const OpenDir& top, std::string_view rel, BelowRules rules = {});
// The same below the folder open as `top_fd`, which stays open.
std::expected<OpenDir, int> open_below_fd(int top_fd, std::string_view rel, BelowRules rules);

// An entry with its parent folder open, and the entry itself held by a
// descriptor that opens nothing (O_PATH, a final link not followed): what
// an act did to the entry is read from it (its link count drops when a
// name of it is removed), whatever its names are by then. Move-only.
struct HeldEntry {
  OpenDir parent;
  std::string parent_path;  // absolute, link-free when reached, no "." or ".." components
  std::string name;         // the entry's raw name in `parent`
  FileIdentity identity;    // of the entry itself (a final link is the link)
  MountFacts mount;         // of the entry itself
  UniqueFd self;            // the entry itself (O_PATH | O_NOFOLLOW)

  std::string path() const { return parent_path == "/" ? "/" + name : parent_path + "/" + name; }
};

// Reaches `path`, which must be absolute with no "." or ".." component and
// name an entry below "/". Errors: EINVAL for a path of the wrong form,
// ELOOP when a folder on the way is a link, else the errno of the step that
// failed (ENOENT when something is missing).
std::expected<HeldEntry, int> reach_entry(std::string_view path);

// The entry `name` of the folder `parent`, already open, held the same way.
std::expected<HeldEntry, int> hold_entry(OpenDir parent, std::string parent_path, std::string name);

// Opens the folder `path` the same way, the folder itself included: a link
// anywhere, the last component too, gives ELOOP.
std::expected<OpenDir, int> reach_folder(std::string_view path);

// Opens the real folder `name` inside the open folder `dir` (O_NOFOLLOW).
// Errors: ELOOP when `name` is a link, ENOTDIR when it is something else
// that is no folder, else errno.
std::expected<OpenDir, int> open_folder_at(const OpenDir& dir, const char* name);

// Opens the real folder `name` inside `dir`, making it (mode 0777 less the
// umask) when missing; `*made` (when given) tells whether this call made it.
// One that appears meanwhile is used when it is a real folder. Errors as
// open_folder_at.
std::expected<OpenDir, int> open_or_make_folder_at(const OpenDir& dir, const std::string& name, bool* made);

// Opens the folder `path` like reach_folder, making each missing folder on
// the way (mode 0777 less the umask); one that appears meanwhile is used
// when it is a real folder. A link anywhere gives ELOOP, a file ENOTDIR.
std::expected<OpenDir, int> reach_folder_making(std::string_view path);

// A second descriptor of the same open folder.
std::expected<OpenDir, int> dup_folder(const OpenDir& dir);

// Makes the folder `name` in the open folder `dir` with `mode` (less the
// umask). Error: errno (EEXIST when the name is taken).
std::expected<void, int> make_folder_at(const OpenDir& dir, const std::string& name, unsigned mode);

// True when the held entry itself belongs to this process's user.
bool owned_by_us(const HeldEntry& entry);

// True when the open folder `dir` holds nothing at all (its entries read,
// not its link count, which files leave as it is).
bool folder_is_empty(const OpenDir& dir);

// True when the open folder `dir` shows this process's user as its owner,
// or the owner its folder `parent` shows: a volume that gives every entry
// one fixed or mapped owner (FUSE, CIFS) shows the same on both, and
// whoever owns `parent` may rename anything in it anyway.
bool folder_owned_as_ours_in(const OpenDir& dir, const OpenDir& parent);

// The stamp of the open folder `dir` itself (its birth time included).
// Error: errno.
std::expected<FileStamp, int> folder_stamp(const OpenDir& dir);

// Removes the non-folder entry `name` of the open folder `dir`. Error: errno.
std::expected<void, int> unlink_at(const OpenDir& dir, const std::string& name);

// Removes the empty folder `name` of the open folder `dir` (ENOTEMPTY when
// it holds anything). Error: errno.
std::expected<void, int> remove_empty_folder_at(const OpenDir& dir, const std::string& name);

// The identity of the entry `name` of the open folder `dir` (a final link is
// the link). Error: errno.
std::expected<FileIdentity, int> identity_at(const OpenDir& dir, const std::string& name);

// How many names the held entry has now (0 once a folder is removed, or a
// file's last name). Error: errno.
std::expected<std::uint64_t, int> link_count(const HeldEntry& entry);

// True when the entry `name` of `dir` is the held entry (device and inode).
bool is_held_at(const HeldEntry& entry, const OpenDir& dir, const std::string& name);

// True when the open folder `dir` has an entry `name` (a link counts as itself).
bool exists_at(const OpenDir& dir, const std::string& name);

// The stamp of the entry `name` of the open folder `dir` (a final link is
// the link). Error: errno.
std::expected<FileStamp, int> stamp_at(const OpenDir& dir, const std::string& name);

// The stamp of the held entry itself, read from what is held (its names
// may have changed). Error: errno.
std::expected<FileStamp, int> stamp_of_held(const HeldEntry& entry);

// The longest name, in bytes, the file system of the open folder `dir`
// takes for an entry (fstatvfs; 255 when it does not say).
std::size_t name_max(const OpenDir& dir);

// Whether this process may add and remove entries of the open folder `dir`
// (write and search for its effective ids, a file system mounted writable,
// no immutable folder). Error: errno (EACCES, EROFS, EPERM).
std::expected<void, int> may_write(const OpenDir& dir);

// Flushes the file system holding the open folder `dir` to the disk
// (syncfs): what was made there is kept if the machine stops. Error: errno.
std::expected<void, int> sync_volume(const OpenDir& dir);

// The identity of the open folder `dir`. Error: errno.
std::expected<FileIdentity, int> folder_identity(const OpenDir& dir);

// The id the file system holding the open folder `dir` gives itself
// (statfs f_fsid): on most disk file systems drawn from the volume's own
// id, so it stays when the volume comes back under another device number;
// 0 where the file system gives none. Error: errno.
std::expected<std::uint64_t, int> volume_id(const OpenDir& dir);

// True when the volume of the open folder `dir` has no block left that this
// process's user may write (root's reserve not counted for others).
bool volume_full(const OpenDir& dir);

// The identity of the open folder `dir` and of every folder above it, up to
// the root of the process, nearest first.
std::vector<FileIdentity> folder_chain(const OpenDir& dir);

// The absolute path of an open folder, as the kernel names it.
std::expected<std::string, int> held_folder_path(const OpenDir& dir);

// The folder `path` leads to, as the system resolves it: opened once (every
// link followed, "." and ".." taken where the system meets them, after the
// link before them) and named by the kernel from what it holds, so the
// result has no link, "." or ".." in it. The name is checked against the
// held folder's identity. Errors: ENOTDIR when `path` leads to no folder,
// else the errno of the open (ENOENT, EACCES, ...); ESTALE when the folder
// has no name any more (removed meanwhile).
std::expected<std::string, int> resolved_folder_path(std::string_view path);

}  // namespace platform
