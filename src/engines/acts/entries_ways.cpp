// What each volume offers for a move that never replaces anything
// (platform/place_ways.h), probed inside a private folder of ours the
// first time the session meets the mounted volume, and kept for the
// session by the mount's unique id: a volume mounted later at the same
// place is probed anew. Where the kernel gives no such id, probed at each
// act.
#include <map>
#include <mutex>

#include "engines/acts/entries_own.h"
#include "platform/place_ways.h"

namespace entries {

platform::PlaceWays place_ways(const OwnFolder& own) {
  static std::mutex guard;
  static std::map<platform::VolumeKey, platform::PlaceWays> known;
  auto key = platform::volume_key(own.dir());
  if (key) {
    std::lock_guard lock(guard);
    if (auto it = known.find(*key); it != known.end()) return it->second;
  }
  const platform::PlaceWays ways = platform::probe_place_ways(own.dir());
  if (key) {
    std::lock_guard lock(guard);
    known.emplace(*key, ways);
  }
  return ways;
}

}  // namespace entries
