// The floor of a scan: what reading every directory and the metadata of
// every entry costs in system calls alone, with no tree kept. Lists each
// directory with openat + getdents64 and reads each entry with statx
// relative to the open directory, on min(cores, 8) threads sharing a stack
// of open directories; sums files, folders and apparent bytes and prints
// them in the scan benchmark's line format.
//   vt-bench-floor PATH
// Links are not followed; folders are counted with the root, like our trees.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct KernelDirent {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr unsigned kMaxThreads = 8;

// Directories still to list, as descriptors already open.
struct Queue {
  std::mutex lock;
  std::condition_variable ready;
  std::vector<int> fds;
  unsigned busy = 0;  // threads holding a directory they took
};

struct Totals {
  std::uint64_t files = 0, dirs = 0, bytes = 0, errors = 0;
};

// Lists one open directory; pushes its subdirectories, opened, on `found`.
void list_one(int fd, std::vector<int>& found, Totals& sum, char* buffer) {
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, kBufferBytes);
    if (got <= 0) {
      if (got < 0) ++sum.errors;
      break;
    }
    for (long at = 0; at < got;) {
      const auto* record = reinterpret_cast<const KernelDirent*>(buffer + at);
      at += record->d_reclen;
      const char* name = record->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      struct statx sx;
      if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO, &sx) != 0) {
        ++sum.errors;
        ++sum.files;
        continue;
      }
      if (S_ISDIR(sx.stx_mode)) {
        ++sum.dirs;
        const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (sub >= 0) {
          found.push_back(sub);
        } else {
          ++sum.errors;
        }
      } else {
        ++sum.files;
        sum.bytes += sx.stx_size;
      }
    }
  }
  close(fd);
}

void work(Queue& queue, Totals& sum) {
  std::vector<char> buffer(kBufferBytes);
  std::vector<int> found;
  std::unique_lock hold(queue.lock);
  for (;;) {
    if (queue.fds.empty()) {
      if (queue.busy == 0) {
        queue.ready.notify_all();
        return;
      }
      queue.ready.wait(hold);
      continue;
    }
    const int fd = queue.fds.back();
    queue.fds.pop_back();
    ++queue.busy;
    hold.unlock();
    found.clear();
    list_one(fd, found, sum, buffer.data());
    hold.lock();
    --queue.busy;
    queue.fds.insert(queue.fds.end(), found.begin(), found.end());
    if (!found.empty() || queue.busy == 0) queue.ready.notify_all();
  }
}

unsigned thread_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return std::clamp(static_cast<unsigned>(cpus), 1u, kMaxThreads);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vt-bench-floor PATH\n");
    return 2;
  }
  const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) {
    std::perror(argv[1]);
    return 1;
  }
  // Directories waiting in the stack stay open: allow as many as the system lets.
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const unsigned threads = thread_count();
  Queue queue;
  queue.fds.push_back(root);
  std::vector<Totals> sums(threads);
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work, std::ref(queue), std::ref(sums[i]));
  for (std::thread& t : pool) t.join();
  Totals all;
  all.dirs = 1;  // the root
  for (const Totals& s : sums) {
    all.files += s.files;
    all.dirs += s.dirs;
    all.bytes += s.bytes;
    all.errors += s.errors;
  }
  std::printf("back_end=floor files=%llu dirs=%llu bytes=%llu errors=%llu threads=%u\n",
              static_cast<unsigned long long>(all.files), static_cast<unsigned long long>(all.dirs),
              static_cast<unsigned long long>(all.bytes), static_cast<unsigned long long>(all.errors), threads);
  return 0;
}
