#include "platform/system_info.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <string>

namespace platform {

namespace {
constexpr std::string_view kMemAvailableKey = "MemAvailable:";
constexpr std::size_t kThreadNameMax = 15;
}  // namespace

std::uint64_t read_available_memory() {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  if (file == nullptr) return 0;
  char line[256];
  std::uint64_t kib = 0;
  bool found = false;
  while (!found && std::fgets(line, sizeof line, file) != nullptr) {
    std::string_view text(line);
    if (!text.starts_with(kMemAvailableKey)) continue;
    text.remove_prefix(kMemAvailableKey.size());
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    found = std::from_chars(text.data(), text.data() + text.size(), kib).ec == std::errc{};
  }
  std::fclose(file);
  return found ? kib * 1024 : 0;
}

unsigned logical_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 0;
}

void set_current_thread_name(std::string_view name) {
  const std::string cut(name.substr(0, kThreadNameMax));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace platform
