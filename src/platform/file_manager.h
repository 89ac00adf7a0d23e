// The desktop's file manager: showing items in their folders.
#pragma once

#include <expected>
#include <span>
#include <string>

namespace platform {

// Asks the file manager to open the folders of `paths` with each item
// selected. The request is sent without waiting for the file manager; the
// error is the reason it could not be sent (no session bus, a path that has
// no file URI). Any thread.
std::expected<void, std::string> show_items(std::span<const std::string> paths);

}  // namespace platform
