// A file as a listing saw it (the duplicate search's copies, the Downloads
// clean-up's rows), as the page is given it and sends it back with a file
// to move, and the one check that a file is still that one: reached once,
// no link followed, and compared on what is held. A file replaced under its
// name (another inode) or written since (length, last write, last change)
// is no longer the file the user chose. The move itself checks again, on
// what it holds (move_to_trash with the stamp, deletion.h). Any thread; no
// shared state.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path_guard.h"
#include "platform/content_reader.h"
#include "platform/file_identity.h"
#include "platform/trash_places.h"

namespace trash {

// "device:inode:size:mtime:nanoseconds:ctime:nanoseconds". Text, so no
// number loses digits on its way through the page.
std::string stamp_text(const platform::FileStamp& stamp);
// The stamp a text of stamp_text stands for; none for any other text.
std::optional<platform::FileStamp> parse_stamp(std::string_view text);

// One listed file as it is now.
struct ListedNow {
  std::optional<guard::DeleteTarget> target;  // the delete guard's record while it is the file as listed
  bool in_trash = false;                      // it lies in one of the trashes asked about
  bool gone = false;                          // no entry has its name any more
};

// The regular file at `path`, reached once and checked on what is held:
// still the file `listed` (same identity, length, last write and last
// change), and whether it lies in one of `trashes`. No record when it is
// gone or is not that file as it was.
ListedNow held_as_listed(const std::string& path, const platform::FileStamp& listed,
                         const std::vector<platform::TrashPlace>& trashes);

// The stamp of the regular file at `path`, read on the entry reached once
// without following a link; none when it is gone or no regular file.
std::optional<platform::FileStamp> held_file_stamp(const std::string& path);

}  // namespace trash
