// Saving a new file into a folder the user reads (Downloads) without ever
// replacing or following anything already there: the bytes go into a fresh
// temporary file of that folder first, which is then linked in under the
// wanted name, or under "name (1).ext", "name (2).ext", ... when it is taken.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The last plain component of a suggested file name: what follows the last
// "/" or "\", without control characters; "download" when nothing usable is
// left ("", ".", "..").
std::string plain_file_name(std::string_view suggested);

// `name` with " (n)" put before its extension: "a.csv" -> "a (1).csv"; a
// name without one (or a dot file) gets it at the end.
std::string numbered_name(std::string_view name, int n);

// Makes `dir` when missing and creates an empty temporary file in it, opened
// with O_CREAT|O_EXCL|O_NOFOLLOW, so nothing planted there is written through.
// Error: os_error_text() of the failing call, after the call's name.
std::expected<std::filesystem::path, std::string> create_temp_file_in(const std::filesystem::path& dir);

// Links the finished temporary file `temp` into its folder under `name`, or
// the first free numbered name, never replacing an entry; the temporary name
// is then removed. Gives the final path. On failure the temporary file is
// removed and nothing is left under any of the names.
std::expected<std::filesystem::path, std::string> link_in_under_free_name(const std::filesystem::path& temp,
                                                                           std::string_view name);

// Moves the finished file `staged`, written in a folder of the program's own,
// into `dir` (made when missing) under `name` or the first free numbered name, never replacing
// an entry: a hard link when both lie on one file system, else a copy
// (content and mode, counted again) through a fresh temporary file of
// `dir`, linked in the same way. `staged` is removed in every case, and a
// failure leaves nothing in `dir`. Gives the final path; on failure the
// failing call's name and os_error_text().
std::expected<std::filesystem::path, std::string> move_in_under_free_name(const std::filesystem::path& staged,
                                                                           const std::filesystem::path& dir,
                                                                           std::string_view name);

// The two steps above around writing `bytes` (flushed to disk) into the
// temporary file: `dir`/`name` or its numbered form. Gives the final path.
std::expected<std::filesystem::path, std::string> save_new_file(const std::filesystem::path& dir,
                                                                 std::string_view name, std::string_view bytes);

}  // namespace platform
