// What the single-instance rule needs of the system: an exclusive lock on a
// file, held until the process ends, and a local socket through which a later
// start talks to the running one.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Takes an exclusive lock on `path` (created when missing) without waiting.
// true: this process holds it now and keeps it until it ends; false: another
// holder has it. Error: the file cannot be opened or locked for another reason.
std::expected<bool, std::string> try_hold_lock_file(const std::filesystem::path& path);

// Listens on a local stream socket at `path` (replacing a stale one) and
// calls `on_line` with the first line of each connection. A thread
// ("vt-instance") accepts until the program ends: leave_process stops it and
// waits for the connections being read. Each connection is read on a thread
// of its own, for at most 2 s, so a peer that sends nothing holds up no other.
std::expected<void, std::string> serve_local_socket(const std::filesystem::path& path,
                                                    std::function<void(std::string)> on_line);

// Connects to the socket at `path`, writes `line` and a line feed, and
// closes; gives up after 2 s when the listener does not take them.
std::expected<void, std::string> send_local_socket(const std::filesystem::path& path, std::string_view line);


}  // namespace platform
