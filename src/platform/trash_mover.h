// Moving one entry to the Trash of its volume (the freedesktop layout: the
// item goes to files/ with its record in info/). Never deletes anything when
// the move cannot be made. Any thread.
#pragma once

#include <expected>
#include <string>

namespace platform {

// Error: the system's message.
std::expected<void, std::string> move_to_trash(const std::string& path);

}  // namespace platform
