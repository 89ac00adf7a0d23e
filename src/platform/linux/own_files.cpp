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
  struct stat seen {};
  if (::fstatat(dir.fd(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return false;
    return std::unexpected(os_error_text(errno));
  }
  if (auto refused = refusal_of(seen); !refused.empty()) return std::unexpected(std::string(refused));
  // Held under a name nobody else uses, the entry can no longer be swapped
  // between the check and the removal.
  const std::string held = fmt::format(".{}.removing-{}", name, ::getpid());
  if (auto moved = rename_noreplace_at(dir, name, dir, held); !moved) {
    if (moved.error() == ENOENT) return false;
    return std::unexpected(os_error_text(moved.error()));
  }
  struct stat now {};
  const bool same = ::fstatat(dir.fd(), held.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == seen.st_dev &&
                    now.st_ino == seen.st_ino && refusal_of(now).empty();
  if (!same) {
    (void)rename_noreplace_at(dir, held, dir, name);
    return std::unexpected(std::string(kEntryChanged));
  }
  if (::unlinkat(dir.fd(), held.c_str(), 0) != 0) {
    const int err = errno;
    (void)rename_noreplace_at(dir, held, dir, name);
    return std::unexpected(os_error_text(err));
  }
  return true;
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
