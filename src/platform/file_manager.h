// The desktop's file manager and default programs. Every path travels as a
// "file://" URI and every address as one argument: nothing is handed to a
// shell. Any thread.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// Asks the file manager to open the folders of `paths` with each item
// selected. The request is sent without waiting for the file manager; the
// error is the reason it could not be sent (no session bus, a path that has
// no file URI).
std::expected<void, std::string> show_items(std::span<const std::string> paths);

// What reveal_item and show_item_properties answer when nothing could show
// the entry: no file manager on the bus and no program for folders.
inline constexpr std::string_view kNoFileManager = "no file manager and no program for folders is installed";

// Shows one entry selected in its folder and waits for the file manager's
// answer (ShowItems, 5 s time-out). With no bus, no owner of the name or an
// error, the parent folder opens in its default program instead. Error:
// the reason nothing opened.
std::expected<void, std::string> reveal_item(const std::string& path);

// The file manager's properties of the entry (ShowItemProperties), with the
// same fall-back as reveal_item.
std::expected<void, std::string> show_item_properties(const std::string& path);

// Opens `uri` in the desktop's default program for its scheme or type
// (GIO's default handler). Gives false when nothing could be started.
bool open_default_uri(const std::string& uri);

// "file://" URI of an absolute path; empty when it cannot be written as one.
std::string file_uri(const std::string& path);

}  // namespace platform
