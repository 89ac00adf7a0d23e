// The note a restore keeps in its trash's info/ folder while it works, so
// that what an interrupted restore leaves (the item set aside in files/, a
// folder of its own beside the destination holding a part-made copy or the
// replaced entry) is known for ours by name and identity together, and put
// right by the next listing. Pure: the text and back.
#pragma once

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

struct RestoreJournal {
  std::string item;   // the item's name in files/ (its record is info/<item>.trashinfo)
  std::string aside;  // its name while set aside in files/
  std::uint64_t item_device = 0, item_inode = 0;
  std::string folder;  // the destination's folder, link-free
  std::uint64_t folder_device = 0, folder_inode = 0;
  std::string temp;  // the restore's own folder in `folder`, when chosen
  std::optional<std::pair<std::uint64_t, std::uint64_t>> temp_id;  // once made
  bool placed = false;  // the item (or its copy) is in place at the destination
};

std::string journal_text(const RestoreJournal& journal);

// None for a text that is not a whole journal, or whose names are not
// names of ours (a name with "/", ".", "..", or an aside or temp name
// without the prefix).
std::optional<RestoreJournal> parse_journal(std::string_view text);

}  // namespace trash
