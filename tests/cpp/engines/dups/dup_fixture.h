// Small helpers for the duplicate finder's tests: files of chosen bytes,
// links, FIFOs and a Progress over local counters.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engines/dups/progress.h"
#include "platform/content_reader.h"

namespace dups_test {

namespace fs = std::filesystem;

// `size` bytes of a repeating pattern picked by `seed`; `last` replaces the final byte when not 0.
inline std::string pattern(std::uint64_t size, unsigned seed = 1, char last = 0) {
  std::string out(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + seed * 7 + i / 4096) & 0xff);
  if (last != 0 && size > 0) out[size - 1] = last;
  return out;
}

inline fs::path write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Makes a FIFO with the mkfifo tool (tests include no system headers).
inline bool make_fifo(const fs::path& path) {
  std::string cmd = "mkfifo '" + path.string() + "'";
  return std::system(cmd.c_str()) == 0;
}

// The walk's view of one file, as the search records it.
inline dups::Candidate candidate_of(const fs::path& path) {
  auto stamp = platform::stamp_no_follow(path.string());
  dups::Candidate c;
  c.path = path.string();
  if (!stamp) return c;
  c.size = stamp->size;
  c.mtime = stamp->mtime;
  c.mtime_nsec = stamp->mtime_nsec;
  c.ctime = stamp->ctime;
  c.ctime_nsec = stamp->ctime_nsec;
  c.device = stamp->device;
  c.inode = stamp->inode;
  return c;
}

// The stamp the search hands the page for a file as it is now:
// "device:inode:size:mtime:nanoseconds:ctime:nanoseconds".
inline std::string stamp_text_of(const fs::path& path) {
  const auto c = candidate_of(path);
  return std::to_string(c.device) + ":" + std::to_string(c.inode) + ":" + std::to_string(c.size) + ":" +
         std::to_string(c.mtime) + ":" + std::to_string(c.mtime_nsec) + ":" + std::to_string(c.ctime) + ":" +
         std::to_string(c.ctime_nsec);
}

// Waits until a file written now gets a later change time than `file` has:
// the kernel stamps changes with a coarse clock, and a change made within
// the same tick as the search would carry the same time.
inline void wait_for_a_later_change_time(const fs::path& file) {
  const auto target = candidate_of(file);
  const auto probe = file.parent_path() / ".clock-probe";
  for (int i = 0; i < 100'000; ++i) {
    write_file(probe, "tick");
    const auto now = candidate_of(probe);
    if (now.ctime > target.ctime || (now.ctime == target.ctime && now.ctime_nsec > target.ctime_nsec)) break;
    std::this_thread::yield();
  }
  fs::remove(probe);
}

// A Progress over its own counters, recording phases and progress texts.
struct ProgressProbe {
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> work_done{0};
  std::atomic<std::uint64_t> work_total{0};
  std::mutex lock;
  std::vector<std::uint64_t> phases;
  std::vector<std::string> current;
  std::function<void(std::uint64_t)> on_phase;  // runs after the phase is recorded

  dups::Progress progress() {
    return dups::Progress{
        .cancel = cancel,
        .files_scanned = files,
        .set_current_file = [this](const std::string& path) {
          std::lock_guard hold(lock);
          current.push_back(path);
        },
        .set_phase = [this](std::uint64_t phase) {
          {
            std::lock_guard hold(lock);
            phases.push_back(phase);
          }
          if (on_phase) on_phase(phase);
        },
        .work_done = work_done,
        .work_total = work_total,
    };
  }
};

}  // namespace dups_test
