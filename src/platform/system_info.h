// Machine facts the scanner sizes itself by, and thread set-up helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Available physical memory in bytes (MemAvailable of the kernel); 0 when it
// cannot be read.
std::uint64_t read_available_memory();

// Logical processors this process may run on; 0 when unknown.
unsigned logical_cpu_count();

// Names the calling thread (cut to the kernel's 15 characters). Best effort.
void set_current_thread_name(std::string_view name);

}  // namespace platform
