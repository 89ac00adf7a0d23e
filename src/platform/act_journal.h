// The journal of the acts on entries that use a name of our own (a private
// folder) or claim a name before the entry gets it (the record of a move to
// the Trash): written whole and flushed to the disk before the name is
// used, locked by descriptor (the platform's one lock) by its process for
// the act's whole life, and dropped once the act has ended. A process that
// ends mid-way leaves the journal unlocked; a journal that cannot be
// locked, or whose name no longer refers to the file locked (its act
// replaced it meanwhile), belongs to an act that runs and is left alone.
// The one module that acts on entries (engines/acts/entries.h) reads the
// others back (interrupted_acts) at the next start and at every Trash
// listing, from the file locked, and puts right what they say. Journals live in the user's own folder of the
// program ("<config>/vantorel/acts/"), or, while the volume that holds it
// has no room left, in the session's runtime folder
// ("$XDG_RUNTIME_DIR/vantorel/acts/"); both are read back. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_path.h"
#include "platform/unique_fd.h"

namespace platform {

// The prefix of a private folder's name: ".vt-" and 12 hex digits, 16
// bytes, short enough for any file system (some take 30 bytes a name).
inline constexpr std::string_view kPrivatePrefix = ".vt-";
inline constexpr std::size_t kPrivateNameBytes = 16;
// The entry's name inside its private folder.
inline constexpr std::string_view kPrivateInner = "e";

// A fresh private folder's name: kPrivatePrefix and 12 random hex digits.
std::string private_name();

// A folder as a journal names it: its link-free path and what tells it is
// still the same folder (the file system's own id where it gives one, so a
// volume back under another device number still is).
struct JournalFolder {
  std::string path;
  std::uint64_t device = 0, inode = 0, volume = 0;
};

// What one act will do, all of it known before it begins (a restore's
// record learns the identities of what it makes as it goes, and is
// written again each time).
struct ActRecord {
  // remove: the entry goes in the private folder `own` in `from`.
  // move: the entry goes to `to_name` of `to`, through `own` in `from`
  //   where the file system cannot move without replacing.
  // restore: an item of the Trash set aside as `name` of `from` (the
  //   Trash's files/) goes to `to_name` of `to` (its destination) through
  //   the restore's own folder `own` in `to`; `record` of `records` is the
  //   record the item has in the Trash's info/ under its own name. Only the
  //   Trash listing's repair of restores settles these (restore.h).
  // empty: the emptying of one Trash, whose files/ is `from`, its folder
  //   `to` and its info/ `records`; cut short, the records whose items are
  //   gone go (only those no other journal claims).
  // mode: the probe of whether the volume of a Trash folder `from` (one
  //   others may write) keeps modes takes their write bits away for an
  //   instant; `mode` is the folder's mode before, which the next start
  //   gives back should the probe not live to.
  enum class Kind { remove, move, restore, empty, mode };
  Kind kind = Kind::remove;
  JournalFolder from;          // the entry's folder
  std::string name;            // the entry's name there
  std::string own;             // the private folder, "" for none
  std::uint64_t item_inode = 0;
  bool item_dir = false;
  std::uint64_t item_birth = 0;  // ns since 1970, 0 where the file system keeps none
  JournalFolder to;            // move, restore: the folder it goes to
  std::string to_name;         // move, restore: its name there
  // A Trash record that claims `to_name` (move), or that goes with the
  // entry (remove), or that the item gets back (restore): its folder (the
  // Trash's info/) and name, "" for none.
  JournalFolder records;
  std::string record;
  // The private folder once made and found empty and ours (only a folder
  // with this identity, on the volume of the folder it lies in, is ever
  // taken for it, whatever owner the volume shows); restore: the entry judged
  // for replacing at the destination, and a copy across volumes once made
  // (its inode, birth time and, for a file, its size).
  std::optional<std::uint64_t> own_inode, old_inode, copy_inode;
  std::uint64_t own_birth = 0;  // of the private folder, 0 where the file system keeps none
  std::uint64_t copy_birth = 0, copy_size = 0;
  std::uint32_t mode = 0;  // mode: the folder's permission bits before the probe

  // remove: `own` is no folder but the entry itself, set aside under that
  // private name in its own folder, where no private folder could be made
  // (no room on the volume) or used (the volume shows it as another's).
  bool aside = false;

  // The folder `own` lies in: `to` for a restore, else `from`.
  const JournalFolder& own_folder() const { return kind == Kind::restore ? to : from; }
};

std::string act_text(const ActRecord& record);
// None for a text that is not a whole journal (cut short, an unknown kind)
// or names what is no name of ours: every name a single component (no "/",
// never "." or ".."), a private folder kPrivatePrefix and 12 lower-case hex
// digits.
std::optional<ActRecord> parse_act(std::string_view text);

// A journal written and held for the act under way. Move-only; the
// journal is dropped when the handle goes away, unless kept.
class ActJournal {
 public:
  // Writes `record` whole under a new name, flushed with its folder, and
  // holds it. Error: errno.
  static std::expected<ActJournal, int> begin(const ActRecord& record);
  ActJournal(ActJournal&&) = default;
  ActJournal& operator=(ActJournal&&) = default;
  ~ActJournal();
  // Leaves the journal for the next start or listing (what it names could
  // not all be put right now).
  void keep() { name_.clear(); }
  // Writes `record` whole in its place (flushed, then renamed over it), the
  // new journal held before it replaces the old one. Error: errno (the old
  // journal then stays as it was).
  int rewrite(const ActRecord& record);

 private:
  static std::expected<ActJournal, int> begin_in(int place, const ActRecord& record);
  ActJournal(UniqueFd dir, UniqueFd file, std::string name) : dir_(std::move(dir)), file_(std::move(file)), name_(std::move(name)) {}
  UniqueFd dir_, file_;
  std::string name_;
};

// The folder `dir` as a journal names it. Error: errno.
std::expected<JournalFolder, int> journal_folder_of(const OpenDir& dir, std::string path);

// The folder a journal names, reached without following a link, when it is
// there and still that folder; none while it is away.
std::optional<OpenDir> reach_journal_folder(const JournalFolder& folder);

// The journal of an act no process holds any more, held by this handle
// while its act is put right; dropped by drop(), else left as it was.
class InterruptedAct {
 public:
  // `place`: which of the journals' folders it lies in.
  InterruptedAct(UniqueFd file, std::string name, ActRecord record, int place = 0)
      : file_(std::move(file)), name_(std::move(name)), record_(std::move(record)), place_(place) {}
  const ActRecord& record() const { return record_; }
  // False once dropped.
  bool held() const { return file_.valid(); }
  void drop();

 private:
  UniqueFd file_;
  std::string name_;
  ActRecord record_;
  int place_ = 0;
};

// Every journal of `kind` no process holds, each held by its handle.
std::vector<InterruptedAct> interrupted_acts(ActRecord::Kind kind);

// The private names (own folders) and claimed names every journal present
// names in the folder `dir`, held or not: a listing never shows them.
std::vector<std::string> journaled_names_in(const OpenDir& dir);

// The Trash records every journal present names in the folder `info`,
// held or not: records an act under way claims, or one cut short whose
// repair comes first.
std::vector<std::string> journaled_records_in(const OpenDir& info);

// Where a test stands in for a kill, or for another process acting at an
// exact instant: called at each point of an act ("journaled", "own",
// "aside", "checked", "emptied", "removed", "recorded", "linked", "moved";
// "opened" where a repair has a journal file open but not yet locked)
// with the point's name. The driver ends the process at its n-th point; a
// test's own child may. None (the default) outside tests; set before any
// act runs.
using ActPointHook = void (*)(std::string_view point);
void set_act_point_hook(ActPointHook hook);
void act_point(std::string_view point);

}  // namespace platform
