// Moving one entry to the Trash of its volume (the freedesktop layout: the
// item goes to files/ with its record in info/). Never deletes anything when
// the move cannot be made. The move goes by name, so what arrives in the
// Trash is checked to be the entry held, and anything else is put back
// where it was. Any thread.
#pragma once

#include <expected>
#include <string>

#include "platform/held_path.h"

namespace platform {

struct TrashMoveError {
  std::string detail;  // the failing call and the system's message
  // Another entry had taken the held entry's name: it was put back under
  // it, or, when it could not be, stays in the trash (with the record that
  // names where it was) as `left_at`.
  bool changed = false;
  std::string left_at;
  // The file system can neither move without replacing (no
  // RENAME_NOREPLACE) nor link: nothing was moved.
  bool no_safe_move = false;
};

// Moves the held entry, relative to its held parent, into the trash of its
// volume, which is used only when its folders pass open_trash.
std::expected<void, TrashMoveError> move_to_trash(const HeldEntry& entry);

}  // namespace platform
