// Rows of the volume list shown in the drive menu and on the start page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/volumes.h"

namespace drives {

struct VolumeRow {
  std::string path;
  std::string name;  // the label, or the path when the volume has none
  std::uint64_t total = 0;
  std::uint64_t available = 0;
  std::uint64_t used = 0;          // total - available, 0 when available is larger
  std::uint64_t percent_full = 0;  // used / total x 100, halves away from zero; 0 when total is 0
};

// used / total x 100 rounded to a whole percent (halves away from zero).
std::uint64_t percent_full(std::uint64_t used, std::uint64_t total);

VolumeRow volume_row(const platform::VolumeEntry& entry);

// One row per entry, in the entries' order.
std::vector<VolumeRow> volume_rows(const std::vector<platform::VolumeEntry>& entries);

}  // namespace drives
