// The one way the Linux layer reads a folder's entries: getdents64 batches
// over an open descriptor, names as raw bytes, "." and ".." left out. Both
// depths of the listing (dir_reader.h), the folder-tree walk
// (folder_cursor.h) and the remover all read through here. Linux layer
// only.
#pragma once

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/dir_reader.h"

namespace platform::linux_dirents {

// The kernel's record for one entry of getdents64.
struct KernelDirent {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// A buffer size that holds a few hundred entries per call.
inline constexpr std::size_t kBatchBytes = 64 * 1024;

inline bool is_dot_name(const char* n) { return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')); }

// Reads the next batch of `fd` into `buf`: the bytes read, 0 at the end, or
// -errno on failure.
inline long read_batch(int fd, char* buf, std::size_t size) {
  long got = ::syscall(SYS_getdents64, fd, buf, size);
  return got < 0 ? -errno : got;
}

// Puts the folder `fd` back at its first entry: a descriptor that has been
// read (by a walk, or a listing before) is at its end, and reading it again
// would give nothing. Gives 0 or errno.
inline int rewind(int fd) { return ::lseek(fd, 0, SEEK_SET) < 0 ? errno : 0; }

// The record at `pos` of a batch; `pos` moves past it.
inline const KernelDirent* record_at(const char* buf, long& pos) {
  const auto* record = reinterpret_cast<const KernelDirent*>(buf + pos);
  pos += record->d_reclen;
  return record;
}

// Calls `each(record)` for every entry but "." and "..", batch by batch
// through `buffer` (kBatchBytes, aligned for KernelDirent), until it gives
// false; `before_read()` runs before each call (false stops with no error)
// and `after_read()` after it. Gives 0 or the errno of the failing read (the
// entries before it were delivered).
template <typename Each, typename Before, typename After>
int for_each_entry_in(int fd, char* buffer, Each&& each, Before&& before_read, After&& after_read) {
  for (;;) {
    if (!before_read()) return 0;
    const long got = read_batch(fd, buffer, kBatchBytes);
    after_read();
    if (got == 0) return 0;
    if (got < 0) return static_cast<int>(-got);
    for (long at = 0; at < got;) {
      const KernelDirent* record = record_at(buffer, at);
      if (is_dot_name(record->d_name)) continue;
      if (!each(*record)) return 0;
    }
  }
}

// The batch buffer of a read on any thread: the thread's own, kept between
// reads, so a walk allocates it once and a reader on a small stack (a thread
// of 64 KiB) has room; a read nested inside another's callback gets a fresh one.
class BatchBuffer {
 public:
  BatchBuffer() : data_(std::move(kept())) {
    if (!data_) data_ = std::make_unique<char[]>(kBatchBytes);  // new[] is aligned enough for KernelDirent
  }
  ~BatchBuffer() {
    if (!kept()) kept() = std::move(data_);
  }
  BatchBuffer(const BatchBuffer&) = delete;
  BatchBuffer& operator=(const BatchBuffer&) = delete;
  char* data() const { return data_.get(); }

 private:
  static std::unique_ptr<char[]>& kept() {
    thread_local std::unique_ptr<char[]> buffer;
    return buffer;
  }
  std::unique_ptr<char[]> data_;
};

template <typename Each>
int for_each_entry(int fd, Each&& each) {
  BatchBuffer batch;
  return for_each_entry_in(fd, batch.data(), each, [] { return true; }, [] {});
}

}  // namespace platform::linux_dirents
