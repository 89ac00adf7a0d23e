// Libraries the program loads when a feature first needs them, not at every
// start: opened once, kept for the life of the process.
#pragma once

#include <expected>
#include <string>

namespace platform {

// Opens the library with this file name ("libcrypto.so.3") the first time
// and keeps it; why not when it cannot be opened. Any thread.
std::expected<void*, std::string> open_library(const char* file_name);

// The address of the function `name` in an opened library; null when it has none.
void* library_function(void* library, const char* name);

}  // namespace platform
