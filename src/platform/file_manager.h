// The desktop's file manager and default programs. Every path travels as a
// "file://" URI and every address as one argument: nothing is handed to a
// shell. Any thread; each call may block for up to the D-Bus time-out.
#pragma once

#include <string>

namespace platform {

// Shows the entry selected in its folder in the file manager
// (org.freedesktop.FileManager1.ShowItems on the session bus, 5 s time-out).
// With no bus, no owner of the name or an error, the parent folder opens in
// its default program instead. Outcome not reported.
void show_items(const std::string& path);

// The file manager's properties of the entry (ShowItemProperties), with the
// same fall-back as show_items.
void show_item_properties(const std::string& path);

// Opens `uri` in the desktop's default program for its scheme or type
// (GIO's default handler). Gives false when nothing could be started.
bool open_default_uri(const std::string& uri);

// "file://" URI of an absolute path; empty when it cannot be written as one.
std::string file_uri(const std::string& path);

}  // namespace platform
