// A private folder of ours (mode 0700, a short random name that fits any
// file system) in a folder held open, recorded in a journal (act_journal.h)
// before it is made, so that a kill at any instant leaves nothing under
// its name that the next start or Trash listing does not know for ours.
// An entry is taken into it to be removed there, or to be moved on where
// the file system cannot move without replacing; a restore makes one
// beside its destination. Closing it removes it (empty) and drops the
// journal; a folder that cannot go keeps its journal for the next start.
// Any thread; move-only.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/act_journal.h"
#include "platform/held_path.h"

namespace platform {

class OwnFolder {
 public:
  // A private folder beside the held entry. `claim` holds what else the
  // journal says: with Kind::move the folder and name the entry goes on
  // to; with Kind::remove the record that goes with it (records, record),
  // if any.
  static std::expected<OwnFolder, int> make(const HeldEntry& entry, const ActRecord& claim);
  // A private folder in `folder` (which must outlive it), journaled as
  // `record` says (its `own` is filled in here); with `known`, its
  // identity is written in the journal once it is made (own_inode).
  static std::expected<OwnFolder, int> make_in(const OpenDir& folder, ActRecord record, bool known);
  OwnFolder(OwnFolder&&) = default;
  ~OwnFolder() { close(); }
  const OpenDir& dir() const { return dir_; }
  const std::string& name() const { return name_; }
  const ActRecord& record() const { return record_; }
  // Writes the journal again with `record` (the same act, more known).
  // Error: errno.
  int note(const ActRecord& record);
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
  // Lets go of the folder as a process that ends would: nothing removed,
  // the journal left for the next start or listing.
  void abandon();
  // Where the entry taken in is, relative to the entry's folder.
  std::string where() const { return name_ + "/" + std::string(kPrivateInner); }

 private:
  OwnFolder(const OpenDir& parent, OpenDir dir, std::string name, ActJournal journal, ActRecord record)
      : parent_(&parent), dir_(std::move(dir)), name_(std::move(name)), journal_(std::move(journal)),
        record_(std::move(record)) {}
  const OpenDir* parent_;
  OpenDir dir_;
  std::string name_;
  std::optional<ActJournal> journal_;
  ActRecord record_;
};

}  // namespace platform
