// Threads that are started and never joined, with a chosen stack size and
// name: the scan monitor and the walk it starts, which may outlive the scan
// that started it. The body owns everything it uses.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Starts `body` on a new detached thread named `name` (at most 15 characters
// are kept) with a stack of `stack_bytes`. On failure the body is destroyed
// without running, on the calling thread, and the error is os_error_text()
// of the failing call.
std::expected<void, std::string> spawn_detached_thread(std::string_view name, std::size_t stack_bytes,
                                                       std::function<void()> body);

}  // namespace platform
