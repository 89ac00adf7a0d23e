// How the decoder process gives up, before the first byte of a request is
// read, what a decoder fooled by a file could misuse: its life beyond its
// program's (it is killed when the program ends), memory beyond a fixed
// address space, processor time, capabilities, threads beyond the few its
// libraries run at once, and every system call but the few a warm decoder
// makes (an allow-list seccomp filter: no file opened but for reading, no
// socket, signal to another process, ptrace or process_vm_*, no change to
// its parent-death signal, no new program or process). What it may read is its font files alone (font_files.h, where
// the kernel has Landlock; nothing is opened otherwise). What the loaders
// need a file for is opened first (warm_up.h), while files may still be
// opened. It is started with none of its program's environment but what
// its loaders read, and a log it can only write (platform/linux/
// decoder_lanes.cpp). Decoder process only.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace decoder {

constexpr int kSocket = 0;  // the socket to the program: standard input
// Processor seconds for the life of the process; a request gets its own
// share on top of what was used (set before each), and past kRetireCpu the
// process ends after its answer, so the next request finds a fresh one.
constexpr rlim_t kLifetimeCpu = 120;
constexpr rlim_t kRetireCpu = 60;

// One line on standard error, the program's log.
void say(std::string_view what);

// Threads the process runs, as /proc shows them (0 when it cannot be read).
// Before the lock-down only.
std::size_t threads_running();

// Sets one limit of the process; false when it could not.
bool limit(int resource, rlim_t soft, rlim_t hard);

// Caps its threads, drops every descriptor but the socket and the log,
// warms the loaders, confines the process to its font files and locks it
// down. False, said on the log, when a step failed: the
// process then decodes nothing.
bool start_up(pid_t parent);

}  // namespace decoder
