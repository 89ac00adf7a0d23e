// The private folder the one module (entries.h) acts in: a folder of ours
// (mode 0700, a short random name that fits any file system) in a folder
// held open, named in a journal (platform/act_journal.h) before it is made,
// and its identity written there once it is made and found empty and
// ours, so that a kill at any instant leaves nothing under its name that
// the next start or Trash listing does not know for ours, and nothing
// another program put under that name is taken for ours. An entry is taken
// into it to be removed there, or to be moved on where the file system
// cannot move without replacing; a restore makes one beside its
// destination. Closing it removes it (empty) and drops the journal; a
// folder that cannot go keeps its journal for the next start. Any thread;
// move-only.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "platform/act_journal.h"
#include "platform/held_path.h"
#include "platform/place_ways.h"

namespace entries {

class OwnFolder {
 public:
  // A private folder beside the held entry. `claim` holds what else the
  // journal says: with Kind::move the folder and name the entry goes on
  // to; with Kind::remove the record that goes with it (records, record),
  // if any.
  static std::expected<OwnFolder, int> make(const platform::HeldEntry& entry, const platform::ActRecord& claim);
  // A private folder in `folder` (which must outlive it), journaled as
  // `record` says (its `own` and `own_inode` are filled in here). EPERM,
  // with nothing left, where the volume shows the folder just made as
  // another's (or keeps us out of it): no private folder serves there.
  static std::expected<OwnFolder, int> make_in(const platform::OpenDir& folder, platform::ActRecord record);
  OwnFolder(OwnFolder&&) = default;
  ~OwnFolder() { close(); }
  const platform::OpenDir& dir() const { return dir_; }
  const std::string& name() const { return name_; }
  const platform::ActRecord& record() const { return record_; }
  // Writes the journal again with `record` (the same act, more known).
  // Error: errno.
  int note(const platform::ActRecord& record);
  // Takes the held entry in under the private inner name: renamed there (a
  // fresh name in a folder only we write, so a plain rename where the flag
  // is missing) and checked to be the entry held. Another entry found is
  // put back in view (`left_at`: its name when not the entry's own) and
  // the error is ESTALE. Error: errno.
  int take_in(const platform::HeldEntry& entry, std::string& left_at);
  // Puts what is inside back in view under the entry's name (or beside it).
  // Gives the name it got, "" when it could not.
  std::string give_back(const platform::HeldEntry& entry);
  // Removes the folder (only while it is empty, and only under its name
  // while that name holds it: found elsewhere in its folder, it first
  // trades places back with what took its name) and drops the journal; a
  // folder that cannot go keeps its journal for the next start.
  void close();
  // Lets go of the folder as a process that ends would: nothing removed,
  // the journal left for the next start or listing.
  void abandon();
  // Where the entry taken in is, relative to the entry's folder.
  std::string where() const;

 private:
  OwnFolder(const platform::OpenDir& parent, platform::OpenDir dir, std::string name, platform::ActJournal journal,
            platform::ActRecord record)
      : parent_(&parent), dir_(std::move(dir)), name_(std::move(name)), journal_(std::move(journal)),
        record_(std::move(record)) {}
  const platform::OpenDir* parent_;
  platform::OpenDir dir_;
  std::string name_;
  std::optional<platform::ActJournal> journal_;
  platform::ActRecord record_;
};

// The ways the volume of `own` offers to place an entry without replacing
// anything (platform/place_ways.h): probed inside `own` (which must be
// empty) the first time the session meets the volume, then known.
platform::PlaceWays place_ways(const OwnFolder& own);

// Puts the entry `from` of `from_dir` back in view in `to_dir`: under
// `want`, else under `want` with "~N" (made to fit the file system's name
// limit), never replacing anything. Gives the name it got. Error: errno.
std::expected<std::string, int> keep_in_view(const platform::OpenDir& from_dir, const std::string& from,
                                             const platform::OpenDir& to_dir, const std::string& want);

}  // namespace entries
