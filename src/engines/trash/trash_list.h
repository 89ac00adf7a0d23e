// The listing of every Trash folder of the user. Blocking-pool thread; it
// only reads, once what interrupted restores left in a trash is put right
// (repair_interrupted_restores).
#pragma once

#include <vector>

#include "engines/trash/trash_item.h"
#include "platform/trash_places.h"

namespace trash {

// For each trash in turn: a row per "info/NAME.trashinfo" record (its item
// files/NAME examined with links followed; a record whose item is gone still
// gives a row), then a row per files/ entry that no record named, with empty
// "deleted_at" and "original_path". Unreadable folders, entries and records
// only leave rows out. No path is listed twice; no sort.
std::vector<TrashItem> list_items(const std::vector<platform::TrashPlace>& places);

}  // namespace trash
