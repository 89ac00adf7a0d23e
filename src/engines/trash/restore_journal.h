// The note a restore keeps in its trash's info/ folder while it works: the
// step it is about to take and what it has learned so far (names and
// identities), written whole before each step, so that the next listing
// knows for ours what an interrupted restore left (the item set aside in
// files/, a folder of its own beside the destination) and whether the item
// was placed. Pure: the text and back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trash {

// Names a restore gives what it sets aside: "<prefix><seconds>-<n>".
inline constexpr std::string_view kAsidePrefix = ".vantorel-restore-";
// The journal of the aside A is info/A + this suffix.
inline constexpr std::string_view kJournalSuffix = ".journal";
// The name of the item inside the restore's own folder.
inline constexpr std::string_view kInnerName = "item";

// The steps of a restore, in the order they run (restore_steps.h says what
// each does and how it is taken back). `place` is the one that decides:
// before it the restore is taken back, after it finished.
enum class RestoreStep { set_aside, make_own, move_in, copy_in, place, clear_old, leave_trash };
inline constexpr std::array<std::string_view, 7> kStepNames{"set_aside", "make_own",  "move_in",    "copy_in",
                                                            "place",     "clear_old", "leave_trash"};

struct RestoreJournal {
  RestoreStep step = RestoreStep::set_aside;  // begun, perhaps not ended
  std::uint64_t seconds = 0;                  // the restore's clock, for the names it gives
  std::string item;                           // the item's name in files/ (its record is info/<item>.trashinfo)
  std::string aside;                          // its name while set aside in files/
  std::uint64_t item_device = 0, item_inode = 0;
  std::string folder;  // the destination's folder, link-free
  std::uint64_t folder_device = 0, folder_inode = 0;
  std::uint64_t folder_volume = 0;  // the file system's own id (statfs), kept when its device number changes
  std::string leaf;                 // the destination's name in `folder`
  std::optional<std::uint64_t> old_inode;   // "overwrite": the entry judged for replacing
  std::string temp;                         // the restore's own folder in `folder`, once named
  std::optional<std::uint64_t> temp_inode;  // once made
  std::optional<std::uint64_t> copy_inode;  // across volumes: the copy, once made
  // What tells the item, and its copy, from an entry that later took the
  // same inode number (placed or not is never judged on a number alone):
  // a file's size and the birth time, where the file system keeps one.
  // None in a journal of an earlier version.
  std::optional<std::uint64_t> item_size, item_birth;
  std::optional<std::uint64_t> copy_size, copy_birth;
  // The item's record goes with it to files/<aside> as info/<aside>.trashinfo
  // (and back), so that the item keeps its name and original path in the
  // listing whatever becomes of the journal. False in an earlier version's.
  bool record_moved = false;
  // "overwrite": the visible name beside the destination reserved, before
  // anything moved, for what of the old entry cannot be removed.
  std::string kept;
};

std::string journal_text(const RestoreJournal& journal);

// None for a text that is not a whole journal, or whose names are not
// names of ours (a name with "/", ".", "..", or an aside or temp name
// without the prefix).
std::optional<RestoreJournal> parse_journal(std::string_view text);

// What can still be read of a journal that is not whole (cut short, or a
// step this version does not know): the item's name, its aside name and
// identity, and whether its record went with it, from the whole lines
// there are. None when even those are missing or are not names of ours.
std::optional<RestoreJournal> salvage_journal(std::string_view text);

// True for a name in info/ that a restore's journal may have: the journal
// "<prefix><digits>-<digits>.journal", or with `pending` the file it is
// written to first, the same name + ".new".
bool journal_name(std::string_view name, bool pending);

// True for a text a journal being written may hold: empty, or the start
// of a journal (its header, or a part of it).
bool journal_start(std::string_view text);

}  // namespace trash
