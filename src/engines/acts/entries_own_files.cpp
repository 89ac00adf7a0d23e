// Removing files a program left behind in a folder it shares with the user
// and others (a settings temporary, the autostart entry): only regular
// files (never a link, folder or FIFO), only those the running user owns,
// only under names the caller recognises as its own; each judged on what
// is held and removed by the one remover (entries.h).
#include <cerrno>

#include "engines/acts/entries.h"
#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/files.h"

namespace entries {

std::expected<bool, std::string> remove_own_file_at(const platform::OpenDir& dir, const std::string& name) {
  auto held = hold_at(dir, {}, name);
  if (!held) {
    if (held.error() == ENOENT) return false;
    return std::unexpected(platform::os_error_text(held.error()));
  }
  auto seen = platform::stamp_of_held(*held);
  if (!seen) return std::unexpected(platform::os_error_text(seen.error()));
  if (seen->kind != platform::EntryKind::file) return std::unexpected(std::string(platform::kNotRegularFile));
  if (!platform::owned_by_us(*held)) return std::unexpected(std::string(kNotOwnFile));
  auto removed = remove(*held);
  if (removed) return true;
  if (removed.error().error == ENOENT) return false;
  if (removed.error().error == ESTALE) return std::unexpected(std::string(kEntryChanged));
  return std::unexpected(platform::os_error_text(removed.error().error));
}

std::vector<std::string> remove_own_files(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view)>& ours) {
  std::vector<std::string> removed;
  auto dir = platform::open_dir(folder.string(), true);
  if (!dir) return removed;
  std::vector<std::string> names;
  platform::read_dir_entries(
      *dir,
      [&](const platform::RawEntry& entry) {
        if (ours(entry.name)) names.emplace_back(entry.name);
        return true;
      },
      platform::EntryDetail::names);
  for (const auto& name : names)
    if (auto gone = remove_own_file_at(*dir, name); gone && *gone) removed.push_back(name);
  return removed;
}

}  // namespace entries
