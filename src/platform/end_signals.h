// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), for a
// program without an event loop of its own (the headless driver); the
// window takes them through its toolkit's loop instead.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace platform {

// Blocks the three signals in the calling thread and starts a detached
// thread ("vt-signals") that hands each one that arrives to `on_signal`
// (its number), one after another, on that thread. Call it before any
// other thread starts: threads take the blocked set of the thread that
// starts them, so none of them is ended by the signal instead. Error: the
// thread could not be started (os_error_text); the signals are then
// unblocked again and keep their default action.
std::expected<void, std::string> watch_end_signals(std::function<void(int signo)> on_signal);

}  // namespace platform
