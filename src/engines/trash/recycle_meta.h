// The Windows Recycle Bin's own layout, read as plain data: the "$I"
// metadata files (versions 1 and 2) and a folder of "$I"/"$R" pairs. Used to
// read such folders copied from Windows volumes; nothing here touches the
// file system itself: the folder reader is handed the entries and two
// look-ups. Pure; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engines/trash/trash_item.h"

namespace trash {

inline constexpr std::size_t kRecycleHeader = 24;        // version, size, deletion time
inline constexpr std::uint64_t kFiletimeUnixEpoch = 116444736000000000ULL;  // 1601 -> 1970 in 100 ns steps

struct RecycleRecord {
  std::uint64_t version = 0;
  std::uint64_t size = 0;      // the deleted item's size in bytes
  std::uint64_t filetime = 0;  // deletion time, 100 ns since 1601-01-01 UTC
  std::string original_path;   // UTF-8; lone surrogates as U+FFFD
};

// None for fewer than 24 bytes. Version 2 keeps a 32-bit character count at
// offset 24 and the path from offset 28; every other version keeps the path
// from offset 24. The path ends at the first zero unit or at the end of the
// data (or after the counted units); a last odd byte is ignored.
std::optional<RecycleRecord> parse_recycle_meta(std::string_view bytes);

// UTF-16LE code units to UTF-8, up to the first zero unit; unpaired
// surrogates become U+FFFD; a last odd byte is ignored.
std::string utf16le_to_utf8(std::string_view bytes, std::size_t max_units = SIZE_MAX);

// The deletion time as "YYYY-MM-DD HH:MM:SS" (UTC); "" for any time before
// 1970-01-01 00:00:01.
std::string filetime_text(std::uint64_t filetime);

struct RecycleEntry {
  std::string name;
  std::uint64_t listed_size = 0;  // the size the folder listing gives
};

struct RecycleItemInfo {
  bool is_dir = false;
  std::uint64_t size = 0;
};

struct RecycleFolder {
  std::string path;                   // the folder, joined to entry names with '/'
  std::vector<RecycleEntry> entries;  // in listing order
  std::function<std::optional<std::string>(const std::string& name)> read;            // an entry's bytes
  std::function<std::optional<RecycleItemInfo>(const std::string& name)> examine;     // links followed
};

// Rows of every readable "$I" record (their "$R" item examined; a missing
// item still gives a row), then rows of "$R" entries that no record named.
// No path is listed twice; no sort.
std::vector<TrashItem> list_recycle_folder(const RecycleFolder& folder);

}  // namespace trash
