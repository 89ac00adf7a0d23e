// Moving one entry to the Trash of its volume (the freedesktop layout: the
// item goes to files/ with its record in info/). Never deletes anything when
// the move cannot be made. Any thread.
#pragma once

#include <expected>
#include <string>

#include "platform/held_path.h"

namespace platform {

// Moves the held entry, relative to its held parent, into the trash of its
// volume, which is used only when its folders pass open_trash. Error: the
// failing call and the system's message.
std::expected<void, std::string> move_to_trash(const HeldEntry& entry);

}  // namespace platform
