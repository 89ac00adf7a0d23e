// The pieces every act on a held entry is made of (Linux layer only):
// placing an entry at a free name without ever replacing what is there,
// putting an entry back in view, and the private folder an entry is taken
// into while it is removed (or moved where the file system cannot move
// without replacing). Any thread; nothing shared.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/act_journal.h"
#include "platform/held_path.h"

namespace platform::linux_acts {

// Puts the entry `from` of `from_dir` (a real folder when `is_dir`) at the
// name `to` of `to_dir`, which must be free: renameat2 RENAME_NOREPLACE;
// where the file system has no such flag (EINVAL: NFS, many FUSE file
// systems), a file is linked at `to` (a link never replaces) and `from`
// unlinked, and a folder renamed over an empty folder made at `to` for it
// (a rename replaces only an empty folder, so nothing with content is
// lost). `from` must be a name only we use (inside a private folder) when
// the flag is missing. Gives 0 or errno: EEXIST when `to` is taken,
// EOPNOTSUPP when the file system can do neither.
int place_at(int from_dir, const char* from, int to_dir, const char* to, bool is_dir);

// Puts the entry `from` of `from_dir` back in view in `to_dir`: under
// `want`, else under `want` with "~N" (made to fit the file system's name
// limit). Gives the name it got. Error: errno.
std::expected<std::string, int> keep_in_view(const OpenDir& from_dir, const std::string& from, const OpenDir& to_dir,
                                             const std::string& want);

// A private folder of ours beside the held entry (mode 0700, a short name),
// recorded in a journal before it is made. Closing it removes it (empty)
// and drops the journal; a folder that cannot go keeps its journal for the
// next start.
class OwnFolder {
 public:
  // `move` set: the journal says the entry goes on to `move->to_name` of
  // that folder (a move through this folder); else it is removed here.
  // `claim` holds what else the journal says: with Kind::move the folder
  // and name the entry goes on to; with Kind::remove the record that goes
  // with it (records, record), if any.
  static std::expected<OwnFolder, int> make(const HeldEntry& entry, const ActRecord& claim);
  OwnFolder(OwnFolder&&) = default;
  ~OwnFolder() { close(); }
  const OpenDir& dir() const { return dir_; }
  // Takes the held entry in under kPrivateInner: renamed there (a fresh
  // name in a folder only we use, so a plain rename where the flag is
  // missing) and checked to be the entry held. Another entry found is put
  // back in view (`left_at`: its name when not the entry's own) and the
  // error is ESTALE. Error: errno.
  int take_in(const HeldEntry& entry, std::string& left_at);
  // Puts what is inside back in view under the entry's name (or beside it).
  // Gives the name it got, "" when it could not.
  std::string give_back(const HeldEntry& entry);
  void close();
  // Where the entry taken in is, relative to the entry's folder.
  std::string where() const { return name_ + "/" + std::string(kPrivateInner); }

 private:
  OwnFolder(const OpenDir& parent, OpenDir dir, std::string name, ActJournal journal)
      : parent_(&parent), dir_(std::move(dir)), name_(std::move(name)), journal_(std::move(journal)) {}
  const OpenDir* parent_;
  OpenDir dir_;
  std::string name_;
  std::optional<ActJournal> journal_;
};

// Removes the entry `name` (inode `inode`) of `dir` where it is, a folder
// with everything in it, never entering a mount: the last of a removal a
// process did not live to end. Gives 0 or errno.
int remove_here(const OpenDir& dir, const std::string& name, std::uint64_t inode);

// The birth time (ns since 1970) of the held entry, 0 where none is kept.
std::uint64_t birth_of(const HeldEntry& entry);

}  // namespace platform::linux_acts
