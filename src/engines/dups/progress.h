// What a duplicate search shares with whoever follows it: the cancel flag it
// obeys and the progress it reports. The search writes through these from
// its own thread and from its hashing threads, many at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace dups {

struct Progress {
  std::atomic<bool>& cancel;                  // read without ordering before every entry and file
  std::atomic<std::uint64_t>& files_scanned;  // the files the walk met, each once
  std::function<void(const std::string&)> set_current_file;
  std::function<void(std::uint64_t)> set_phase;
  // The work of the phase that compares contents, done so far and in all:
  // files in phase 2, bytes read in phase 3. Set in all before the phase
  // begins; readers take them without ordering.
  std::atomic<std::uint64_t>& work_done;
  std::atomic<std::uint64_t>& work_total;
  // Files the first-MiB pass took; paces its progress text only.
  std::atomic<std::uint64_t> files_hashed{0};
  // Files left out of every group because they changed (or went, or could
  // no longer be read) between the walk and their reading: the search says
  // how many, so a result with fewer groups than the user expects tells why.
  std::atomic<std::uint64_t> files_skipped{0};

  // The next phase's work: none done yet of `total`.
  void begin_work(std::uint64_t total) {
    work_done.store(0, std::memory_order_relaxed);
    work_total.store(total, std::memory_order_relaxed);
  }

  bool cancelled() const { return cancel.load(std::memory_order_relaxed); }
};

// One regular file met by the walk, with the metadata the change checks compare against.
struct Candidate {
  std::string path;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  std::uint32_t mtime_nsec = 0;
  std::uint64_t ctime = 0;
  std::uint32_t ctime_nsec = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

}  // namespace dups
