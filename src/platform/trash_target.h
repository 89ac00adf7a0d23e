// Where an entry moved to the Trash goes (the freedesktop layout): the home
// trash when the entry lies on its volume, else the volume's own trash,
// made when missing; and the record ("NAME.trashinfo") that says where it
// came from. The move itself is the one module's (engines/acts/entries.h).
// Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/trash_places.h"

namespace platform {

// A trash to move into, and the volume top its records name paths from
// (empty for the home trash: records then keep absolute paths).
struct TrashTarget {
  TrashPlace place;
  std::filesystem::path top;
  // The volume's trash folder was made for this move (it did not exist).
  bool made = false;
};

// The trash for an entry at `path` on the volume `device` (packed, as
// FileIdentity keeps it): the home trash on its own volume, else the
// volume's own trash (made when missing, as the user's private folder).
std::optional<TrashTarget> trash_for(const std::filesystem::path& path, std::uint64_t device);

// Takes back the trash folder `target` made for a move that did not
// happen: its files/ and info/ and itself, each only while empty.
void remove_made_trash(const TrashTarget& target);

// The record of an entry that was at `path`, deleted now, for a trash whose
// records name paths from `top` (empty: absolute).
std::string trash_record_text(const std::filesystem::path& path, const std::filesystem::path& top);

}  // namespace platform
