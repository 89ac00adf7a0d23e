// A downloaded program handed over to run: written where no other user can
// swap it, and started without a shell. Any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Makes a fresh folder "<temp>/<folder_prefix>XXXXXX" (mode 0700) and writes
// `bytes` to a new file `file_name` in it (O_CREAT|O_EXCL|O_NOFOLLOW, mode
// 0700). Gives the file's absolute path; on failure os_error_text() of the
// failing call, and the folder is removed again.
std::expected<std::filesystem::path, std::string> write_private_file(std::string_view folder_prefix,
                                                                     std::string_view file_name,
                                                                     std::string_view bytes);

// Starts `program` (an absolute path) with argv [program] in a new session,
// standard handles and environment inherited, without waiting; a thread of
// its own reaps it. False when it could not be started.
bool start_in_new_session(const std::filesystem::path& program);

}  // namespace platform
