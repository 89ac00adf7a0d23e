// Launch marks on Linux: one O_APPEND write per line, so marks from several
// threads never interleave inside a line.
#include "platform/launch_marks.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace platform {

namespace {

constexpr std::size_t kMaxName = 40;
constexpr std::int64_t kNsPerMs = 1'000'000;

// The environment is read once, at the first call; later changes to it have no effect. An empty
// value counts as unset.
const char* marks_file() {
  static const char* const file = [] {
    const char* value = std::getenv("VANTOREL_LAUNCH_MARKS");
    return value && *value ? value : nullptr;
  }();
  return file;
}

std::int64_t clock_ns(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void write_mark(std::string_view name, std::int64_t monotonic_ns) {
  // A mark lost only thins the bench's table.
  if (const char* file = marks_file()) (void)append_launch_mark(file, name, monotonic_ns);
}

}  // namespace

bool launch_marks_on() { return marks_file() != nullptr; }

bool launch_mark_name_ok(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// The name check also keeps blanks and line feeds out of the line, so each line stays one name and
// one number. A short write counts as failure and is not continued, since a second write could
// land after another thread's line.
bool append_launch_mark(const char* file, std::string_view name, std::int64_t monotonic_ns) {
  if (!launch_mark_name_ok(name)) return false;
  const std::string line = fmt::format("{} {}\n", name, monotonic_ns);
  const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool whole = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  return whole;
}

void launch_mark(std::string_view name) {
  if (!launch_marks_on()) return;
  write_mark(name, clock_ns(CLOCK_MONOTONIC));
}

// Moves a wall-clock time onto the monotonic scale by subtracting its age from the monotonic
// clock. With wall_ms 1000, a wall clock at 1250 ms and a monotonic clock at 500 ms, the age is
// 250 ms and the mark is written as 250 ms, in nanoseconds.
void launch_mark_wall(std::string_view name, double wall_ms) {
  if (!launch_marks_on() || !std::isfinite(wall_ms)) return;
  const std::int64_t mono = clock_ns(CLOCK_MONOTONIC);
  const std::int64_t wall = clock_ns(CLOCK_REALTIME);
  const auto at = static_cast<std::int64_t>(wall_ms * static_cast<double>(kNsPerMs));
  write_mark(name, mono - (wall - at));
}

}  // namespace platform
