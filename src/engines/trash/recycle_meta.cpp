/*
 * Decodes "$I" records and turns a folder of "$I"/"$R" pairs into Trash rows. list_recycle_folder
 * reads each record through the folder's callbacks, parses it and examines the "$R" item it names;
 * a second pass adds the "$R" entries left over. The set of joined paths links the two passes, so
 * the records must come first.
 */
#include "engines/trash/recycle_meta.h"

#include <set>

#include "engines/trash/trash_info.h"
#include "platform/env.h"
#include "platform/utf8.h"

namespace trash {
namespace {

std::uint64_t le64(std::string_view b, std::size_t at) {
  std::uint64_t v = 0;
  // Starts at the highest byte, so 01 02 followed by zeros gives 0x0201. The caller makes sure
  // eight bytes exist from `at`.
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::uint32_t le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The last component of a Windows or Unix path; none for "", a root or "..".
std::optional<std::string> last_part_of_any_path(const std::string& path) {
  std::size_t end = path.find_last_not_of("\\/");
  if (end == std::string::npos) return std::nullopt;
  std::size_t start = path.find_last_of("\\/", end);
  std::string part = path.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
  // A bare drive is no name: "C:\" is cut to "C:" and refused, while "C:\docs\a.txt\" gives
  // "a.txt".
  if (part.empty() || part == ".." || part == "." || (part.size() == 2 && part[1] == ':')) return std::nullopt;
  return part;
}

}  // namespace

std::string utf16le_to_utf8(std::string_view bytes, std::size_t max_units) {
  return platform::utf16le_to_utf8(bytes, true, max_units);
}

std::optional<RecycleRecord> parse_recycle_meta(std::string_view bytes) {
  if (bytes.size() < kRecycleHeader) return std::nullopt;
  RecycleRecord r{le64(bytes, 0), le64(bytes, 8), le64(bytes, 16), {}};
  // A version 2 record of 24 to 27 bytes has no room for the count and takes the other branch,
  // where substr at 24 is still in range.
  if (r.version == 2 && bytes.size() >= kRecycleHeader + 4)
    r.original_path = utf16le_to_utf8(bytes.substr(kRecycleHeader + 4), le32(bytes, kRecycleHeader));
  else
    r.original_path = utf16le_to_utf8(bytes.substr(kRecycleHeader));
  return r;
}

std::string filetime_text(std::uint64_t filetime) {
  // Clamped to 0 because the unsigned subtraction would wrap for earlier times. 15,000,000 steps
  // past the epoch become 1 second; the fraction is dropped.
  const std::uint64_t since_1970 = filetime < kFiletimeUnixEpoch ? 0 : filetime - kFiletimeUnixEpoch;
  return utc_text(since_1970 / 10000000ULL);
}

std::vector<TrashItem> list_recycle_folder(const RecycleFolder& folder) {
  std::vector<TrashItem> rows;
  std::set<std::string> listed;
  auto join = [&](const std::string& name) { return folder.path + "/" + name; };
  for (const auto& entry : folder.entries) {
    if (!entry.name.starts_with("$I")) continue;
    auto bytes = folder.read(entry.name);
    if (!bytes) continue;
    auto record = parse_recycle_meta(*bytes);
    if (!record) continue;
    // The pair shares all after the prefix: "$IAB12.txt" belongs to "$RAB12.txt".
    const std::string item = "$R" + entry.name.substr(2);
    TrashItem row;
    row.path = join(item);
    if (auto info = folder.examine(item)) {
      row.is_dir = info->is_dir;
      row.size = info->is_dir ? 0 : info->size;
    } else {
      row.size = record->size;
    }
    row.name = last_part_of_any_path(record->original_path).value_or(entry.name);
    row.original_path = record->original_path;
    row.deleted_at = filetime_text(record->filetime);
    if (listed.insert(row.path).second) rows.push_back(std::move(row));
  }
  for (const auto& entry : folder.entries) {
    // An item whose record could not be read or parsed was never put in `listed`, so it still gets
    // a row here, without original path or deletion time.
    if (!entry.name.starts_with("$R") || listed.contains(join(entry.name))) continue;
    TrashItem row;
    row.path = join(entry.name);
    row.name = entry.name;
    auto info = folder.examine(entry.name);
    row.is_dir = info && info->is_dir;
    row.size = row.is_dir ? 0 : entry.listed_size;
    listed.insert(row.path);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace trash
