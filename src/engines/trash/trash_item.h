// One row of the Trash listing; the commands write it as the page receives it.
#pragma once

#include <cstdint>
#include <string>

namespace trash {

struct TrashItem {
  std::string deleted_at;     // UTC "YYYY-MM-DD HH:MM:SS", or "" when unknown
  bool is_dir = false;        // the item, links followed, is a folder
  std::string name;           // last component of original_path, else the item's own name
  std::string original_path;  // where it was deleted from (raw bytes), or ""
  std::string path;           // the item itself, inside the trash (raw bytes)
  std::uint64_t size = 0;     // 0 for a folder here; list_trash adds what it holds
};

}  // namespace trash
