// Start-up marks for the launch benchmark (bench/peers): when the variable
// VANTOREL_LAUNCH_MARKS names a file, each mark appends one line
// "NAME MONOTONIC_NS" to it (the system's monotonic clock, the clock the
// watcher that launched the program reads), so the bench can say when each
// step of a launch happened. Without the variable a mark costs one test of
// a flag read once. Any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Whether marks are written (the variable is set and not empty).
bool launch_marks_on();

// Writes NAME with the current instant. A name is at most 40 characters of
// [a-z0-9-]; any other is dropped (page marks come from the page).
void launch_mark(std::string_view name);

// Writes NAME with an instant given on the Unix wall clock, in
// milliseconds (the page's performance.timeOrigin + performance.now()):
// it is moved onto the monotonic clock by the two clocks' distance now.
void launch_mark_wall(std::string_view name, double wall_ms);

// Whether a name is one marks accept.
bool launch_mark_name_ok(std::string_view name);

// Appends "NAME MONOTONIC_NS" to FILE; false when the name is refused or
// the file cannot be written. What the marks above write with.
bool append_launch_mark(const char* file, std::string_view name, std::int64_t monotonic_ns);

}  // namespace platform
