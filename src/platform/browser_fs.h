// File-system steps of the browser data cleaner. Every item lives below a
// folder the browser owns (its "root", opened as given); the path below it is
// walked one component at a time with O_NOFOLLOW | O_DIRECTORY, so a link on
// the way is never followed and nothing outside the browser's folders is
// measured or removed. Any thread; nothing shared.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_path.h"

namespace platform {

enum class ItemState : std::uint8_t {
  absent,        // the root, a folder on the way or the item itself is missing or unreadable
  present,       // reached through real folders; the item's metadata reads (following a final link)
  through_link,  // a component on the way is a link (or not a folder): never used
};

// Where `rel` (components separated by "/", no "." or "..") stands below `root`.
ItemState probe_below(const std::string& root, std::string_view rel);

// Holds `root`/`rel` (held_path.h), for the one remover
// (engines/acts/entries.h) to take it away. Error: ELOOP when a component
// on the way is a link, EINVAL for a "." or ".." component, else the errno
// of the first failed step (ENOENT when missing).
std::expected<HeldEntry, int> hold_below(const std::string& root, std::string_view rel);

// The target text of the symbolic link at `path`; none when it is no link.
std::optional<std::string> read_link_text(const std::string& path);

// True when a process with this id is present in /proc.
bool process_present(std::uint64_t pid);

// The first "<dir>/<program>" along $PATH (absolute folders only) that is an
// executable regular file; none when there is none.
std::optional<std::string> find_program_on_path(std::string_view program);

// The folders that hold desktop entries, most important first:
// <data dir>/applications, then <dir>/applications for each folder of
// $XDG_DATA_DIRS (else /usr/local/share and /usr/share).
std::vector<std::string> desktop_entry_dirs();

}  // namespace platform
