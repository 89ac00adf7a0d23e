// Machine facts the scanner sizes itself by, and thread set-up helpers.
// Memory figures come from the one /proc/meminfo reader (processes.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Logical processors this process may run on; 0 when unknown.
// Threads are sized by this count (core/thread_budget.h), never by another.
unsigned logical_cpu_count();

// Processors online, whatever this process may run on: the processors whose
// ticks /proc/stat sums, which a process's share of the machine is measured
// against. At least 1.
unsigned online_cpu_count();

// Names the calling thread (cut to the kernel's 15 characters). Best effort.
void set_current_thread_name(std::string_view name);

}  // namespace platform
