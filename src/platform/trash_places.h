// Where the user's Trash folders are (the freedesktop Trash layout): the home
// trash under the XDG data folder, and one trash at the top of each mounted
// volume. Each trash holds files/ (the items) and info/ (one "NAME.trashinfo"
// record per item). Resolved afresh on every call.
#pragma once

#include "platform/act_journal.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_path.h"
#include "platform/mounts.h"

namespace platform {

// The ending of a record's name in info/: the item "NAME" has "NAME.trashinfo".
inline constexpr std::string_view kTrashInfoSuffix = ".trashinfo";

struct TrashPlace {
  std::filesystem::path base;  // the trash folder itself
  std::filesystem::path top;   // the volume top that relative record paths start from; empty for the home trash
  bool home = false;
};

// $XDG_DATA_HOME/Trash (else ~/.local/share/Trash); none without a data folder.
std::optional<TrashPlace> home_trash();

// The home trash's files/ folder, created (mode 0700, parents too) when missing.
std::optional<std::filesystem::path> home_trash_files_dir();

// The mount points of the mount table (mounts.h), in its order; kernel
// pseudo file systems left out.
std::vector<std::string> mount_points_from(const std::vector<MountLine>& table);

// The trash of each volume top that the user may use: "$top/.Trash/$uid" when
// "$top/.Trash" is a real folder (not a link) with the sticky bit and the
// "$uid" folder is a real folder owned by `uid`; then "$top/.Trash-$uid" when
// it is a real folder owned by `uid`. Anything else (a link, another owner's
// folder, a missing one) is ignored: it is neither listed nor emptied.
std::vector<TrashPlace> volume_trashes(const std::vector<std::string>& tops, unsigned uid);

// A trash held open: the trash folder, files/ and info/, each a real folder
// (never a link) owned by the user and writable by nobody else; on a
// volume that cannot keep modes (a change of mode there does not hold:
// FAT, exFAT, NTFS through FUSE show every folder writable by all), a real
// folder owned by the user.
struct OpenTrash {
  OpenDir base;
  OpenDir files;
  OpenDir info;
};

// Opens `place` as OpenTrash; with `create`, a missing files/ or info/ is
// made (mode 0700). Errors: ELOOP when one of them is a link, EPERM when one
// belongs to another user or others may write it where the volume keeps
// modes, EXDEV when one is a mount
// point (the trash folder the root of a mount, or files/ or info/ on another
// mount than it), else the errno (ENOENT when one is missing).
std::expected<OpenTrash, int> open_trash(const TrashPlace& place, bool create);

// Gives a Trash folder back the write bits for others that the probe in
// open_trash took away, as its journal (ActRecord::Kind::mode) says, when
// the probe did not live to: only to a folder of the running user named
// as a trash or its files/ or info/, only those bits, and only while the
// folder's mode is still what the probe made it. False while the folder is
// away (the journal waits).
bool give_back_probed_mode(const ActRecord& record);

// How long an operation waits for the one running in its trash. Another
// process may hold the lock for ever (or stay stopped while it holds it):
// past this the operation gives up and says the Trash is busy.
inline constexpr std::chrono::milliseconds kTrashLockWait{2000};

// One Trash operation at a time per trash, across processes: a restore,
// Empty Trash, a permanent delete of what lies in the trash and the repair
// of a restore's leftovers each hold the lock of the trash they act in
// (flock on the trash folder held open) from before they look at it until
// `trash` is closed. With `wait` the call waits for the operation running,
// at most kTrashLockWait; a trash still in use then, or at once without
// `wait`, gives EWOULDBLOCK. The wait sleeps in the kernel (no polling).
// Error: errno.
std::expected<void, int> lock_trash(const OpenTrash& trash, bool wait);

// True for the errors of open_trash that make a trash unusable for good (a
// link, not the user's own, a mount point), as against one merely missing.
bool unusable_trash_error(int err);

// The home trash first, then every volume's trash from /proc/self/mountinfo;
// a trash reached twice (same folder) is given once. A trash whose folder,
// files/ or info/ is a link, a mount point or not the user's own is left
// out: it is neither listed, nor restored from, nor emptied.
std::vector<TrashPlace> user_trashes();

// The same places before that check: every trash folder the layout names,
// usable or not.
std::vector<TrashPlace> candidate_trashes();

// The real user id of the process.
unsigned current_uid();

// True when the open folder `dir` is the trash folder of one of `places` or
// lies inside one, at any depth: judged on identities, so neither a link
// nor another name of the folder on the way hides it.
bool folder_in_trash(const OpenDir& dir, const std::vector<TrashPlace>& places);

}  // namespace platform
