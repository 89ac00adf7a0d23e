// Removing files a program left behind in a folder it shares with the user
// and others: only regular files (never a link, folder or FIFO), only those
// the running user owns, only under names the caller recognises as its own.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/held_path.h"

namespace platform {

// The refusal of a file the running user does not own.
inline constexpr std::string_view kNotOwnFile = "not owned by the running user";
// The refusal when another entry took the name while it was being removed.
inline constexpr std::string_view kEntryChanged = "the entry changed while it was removed";

// Removes the entry `name` of the held folder `dir` when it is a regular
// file owned by the running user, judged on the entry held and removed by
// the one remover (remover.h: taken into a private folder of ours, checked
// and removed there); something else swapped in meanwhile is put back. Gives true once removed,
// false when there is no such entry; else kNotRegularFile (platform/files.h),
// kNotOwnFile, kEntryChanged or os_error_text() of the failing call.
std::expected<bool, std::string> remove_own_file_at(const OpenDir& dir, const std::string& name);

// Removes from the folder `folder` (a final link followed to reach it) each
// entry whose name `ours` accepts and that is, as held, a regular file owned
// by the running user. Each goes through the one remover, as above;
// anything else swapped in is put back. Gives the names removed. Blocking;
// any thread.
std::vector<std::string> remove_own_files(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view)>& ours);

}  // namespace platform
