/*
 * Counts the CPUs the calling thread may run on, or those online, and names that thread.
 */
#include "platform/system_info.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace platform {

namespace {

constexpr std::size_t kThreadNameMax = 15;

unsigned online_or_zero() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 0;
}

}  // namespace

unsigned logical_cpu_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A thread pinned to 2 of 8 CPUs gets 2; the online count serves only when this fails.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return online_or_zero();
}

unsigned online_cpu_count() { return std::max(online_or_zero(), 1u); }

void set_current_thread_name(std::string_view name) {
  // Linux refuses longer names with ERANGE, so the excess is cut to keep the rest.
  const std::string cut(name.substr(0, kThreadNameMax));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace platform
