#include "engines/trash/trash_list.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "engines/acts/entries.h"
#include "engines/trash/restore.h"
#include "engines/trash/trash_info.h"
#include "platform/act_journal.h"
#include "platform/dir_reader.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/trash_places.h"

namespace trash {
namespace {

// A record is a few hundred bytes; anything far larger is not one.
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

// A record as far as the limit; a FIFO or anything else that is not a
// regular file is never opened for reading, so a listing cannot hang on it.
std::optional<std::string> read_small(const std::string& path) {
  auto text = platform::read_file_head(path, kMaxInfoBytes);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::string last_component(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  std::size_t start = path.find_last_of('/', end);
  std::string part = path.substr(start == std::string::npos ? 0 : start + 1,
                                 end - (start == std::string::npos ? 0 : start + 1) + 1);
  return part == "." || part == ".." ? std::string() : part;
}

void examine(TrashItem& row) {
  platform::PathInfo info;
  if (platform::stat_path(row.path, true, info) != 0) return;
  row.is_dir = info.kind == platform::EntryKind::directory;
  row.size = row.is_dir ? 0 : info.size;
}

void list_one(const platform::TrashPlace& place, std::vector<TrashItem>& rows, std::set<std::string>& listed) {
  const std::string files = (place.base / "files").string();
  const std::string info = (place.base / "info").string();
  const std::string top = place.home ? std::string() : place.top.string();
  if (auto names = platform::entry_names(info, true)) {
    for (const auto& name : *names) {
      if (!name.ends_with(platform::kTrashInfoSuffix) || name.size() == platform::kTrashInfoSuffix.size()) continue;
      auto text = read_small(info + "/" + name);
      if (!text) continue;
      TrashInfo record = parse_trash_info(*text, top);
      const std::string item = name.substr(0, name.size() - platform::kTrashInfoSuffix.size());
      TrashItem row;
      row.path = files + "/" + item;
      examine(row);
      std::string base = last_component(record.path);
      row.name = base.empty() ? item : base;
      row.original_path = record.path;
      row.deleted_at = deletion_date_utc(record.deletion_date);
      if (listed.insert(row.path).second) rows.push_back(std::move(row));
    }
  }
  // A private folder of an act under way (or waiting for its volume) is
  // no item: never a row.
  std::vector<std::string> ours;
  if (auto dir = platform::open_dir(files, false)) ours = platform::journaled_names_in(*dir);
  if (auto names = platform::entry_names(files, true)) {
    for (const auto& name : *names) {
      if (std::find(ours.begin(), ours.end(), name) != ours.end()) continue;
      TrashItem row;
      row.path = files + "/" + name;
      if (listed.contains(row.path)) continue;
      row.name = name;
      examine(row);
      listed.insert(row.path);
      rows.push_back(std::move(row));
    }
  }
}

}  // namespace

std::vector<TrashItem> list_items(const std::vector<platform::TrashPlace>& places) {
  std::vector<TrashItem> rows;
  std::set<std::string> listed;
  // What acts a process did not live to end left is put right first.
  entries::finish_interrupted_acts();
  for (const auto& place : places) {
    // What an interrupted restore left is put right before it could be listed.
    repair_interrupted_restores(place);
    list_one(place, rows, listed);
  }
  return rows;
}

}  // namespace trash
