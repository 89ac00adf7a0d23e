#include "platform/own_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/remover.h"

namespace platform {

namespace {

// Why the entry as `st` describes it is not ours to remove; empty when it is.
std::string_view refusal_of(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return kNotRegularFile;
  if (st.st_uid != ::geteuid()) return kNotOwnFile;
  return {};
}

}  // namespace

std::expected<bool, std::string> remove_own_file_at(const OpenDir& dir, const std::string& name) {
  auto parent = dup_folder(dir);
  if (!parent) return std::unexpected(os_error_text(parent.error()));
  auto held = hold_entry(std::move(*parent), {}, name);
  if (!held) {
    if (held.error() == ENOENT) return false;
    return std::unexpected(os_error_text(held.error()));
  }
  // Judged on what is held, then removed by the one remover: taken into a
  // private folder of ours (journaled), checked there and removed there.
  struct stat seen {};
  if (::fstat(held->self.fd(), &seen) != 0) return std::unexpected(os_error_text(errno));
  if (auto refused = refusal_of(seen); !refused.empty()) return std::unexpected(std::string(refused));
  auto removed = remove_entry(*held);
  if (removed) return true;
  if (removed.error().error == ENOENT) return false;
  if (removed.error().error == ESTALE) return std::unexpected(std::string(kEntryChanged));
  return std::unexpected(os_error_text(removed.error().error));
}

std::vector<std::string> remove_own_files(const std::filesystem::path& folder,
                                          const std::function<bool(std::string_view)>& ours) {
  std::vector<std::string> removed;
  auto dir = open_dir(folder.string(), true);
  if (!dir) return removed;
  std::vector<std::string> names;
  read_dir_entries(
      *dir,
      [&](const RawEntry& entry) {
        if (ours(entry.name)) names.emplace_back(entry.name);
        return true;
      },
      EntryDetail::names);
  for (const auto& name : names)
    if (auto gone = remove_own_file_at(*dir, name); gone && *gone) removed.push_back(name);
  return removed;
}

}  // namespace platform
