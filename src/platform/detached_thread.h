// Threads with a chosen stack size, all started here: one the caller waits
// for (run_with_stack), and threads that are started and never joined, with a
// name: the scan monitor and the walk it starts, which may outlive the scan
// that started it, the update hand-over, the low-disk watcher, the one reaper of
// started programs. The body owns everything it uses. Since such a thread may
// still be at work when the program ends, the program ends through
// leave_process and never by returning from main.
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

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it;
// what `body` throws is thrown again on the calling thread. Error: the thread
// could not be started (os_error_text() of the failing call).
std::expected<void, std::string> run_with_stack(std::size_t stack_bytes, std::function<void()> body);

// Registers `stop`, which leave_process runs before the process ends (the
// last registered first): a thread that serves for the life of the program
// is stopped there and waited for, so none of its work overlaps the end.
// `stop` must return within a few seconds. Any thread.
void stop_at_leave(std::function<void()> stop);

// Ends the process with `code` after running the stops (stop_at_leave) and flushing the log and the standard
// streams, without running static destructors or exit handlers: a detached
// thread may still be logging, downloading or waiting, and the libraries it
// uses (logging, curl, OpenSSL) must not be torn down under it. Under the
// address sanitizer the leak check that exit would run is run here first.
[[noreturn]] void leave_process(int code);

}  // namespace platform
