#include "engines/trash/deletion.h"

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "engines/trash/trash_info.h"
#include "platform/env.h"
#include "platform/file_identity.h"
#include "platform/file_moves.h"
#include "platform/remover.h"
#include "platform/trash_mover.h"

namespace trash {

std::expected<void, std::string> move_to_trash(const guard::DeleteTarget& target) {
  if (!guard::verify_path_identity(target)) return std::unexpected(std::string(guard::kPathChanged));
  if (!platform::move_to_trash(target.path)) return std::unexpected(std::string(kTrashMoveFailed));
  return {};
}

std::expected<void, std::string> delete_permanently(const guard::DeleteTarget& target) {
  if (!guard::verify_path_identity(target)) return std::unexpected(std::string(guard::kPathChanged));
  auto own = platform::file_identity(target.path, false);
  if (!own) {
    if (own.error() == ENOENT) return std::unexpected(fmt::format(fmt::runtime(kNotFound), target.path));
    return std::unexpected(
        fmt::format(fmt::runtime(kCannotInspect), target.path, platform::os_error_text(own.error())));
  }
  if (auto removed = platform::remove_path(target.path); !removed)
    return std::unexpected(
        fmt::format(fmt::runtime(kCannotRemove), target.path, platform::os_error_text(removed.error())));
  return {};
}

void forget_record(const std::string& item_path, const std::vector<platform::TrashPlace>& places) {
  std::filesystem::path item(item_path);
  auto parent = platform::real_path(item.parent_path());
  if (!parent || platform::file_identity(item_path, false)) return;
  for (const auto& place : places) {
    auto files = platform::real_path(place.base / "files");
    if (!files || *files != *parent) continue;
    (void)platform::unlink_entry((place.base / "info" / (item.filename().string() + std::string(kInfoSuffix))).string());
    return;
  }
}

std::expected<void, std::string> empty_trashes(const std::vector<platform::TrashPlace>& places) {
  int first = 0;
  auto note = [&](int err) {
    if (!first && err != ENOENT) first = err;
  };
  for (const auto& place : places) {
    const std::string files = (place.base / "files").string();
    const std::string info = (place.base / "info").string();
    if (auto emptied = platform::remove_contents(files); !emptied) note(emptied.error());
    auto names = platform::entry_names(info);
    if (!names) {
      note(names.error());
      continue;
    }
    for (const auto& name : *names) {
      if (!name.ends_with(kInfoSuffix)) continue;
      const std::string item = files + "/" + name.substr(0, name.size() - kInfoSuffix.size());
      if (platform::file_identity(item, false)) continue;  // its item could not be removed: keep the record
      if (auto gone = platform::unlink_entry(info + "/" + name); !gone) note(gone.error());
    }
    // The cached folder sizes describe items that are gone now.
    (void)platform::unlink_entry((place.base / "directorysizes").string());
  }
  if (!first) return {};
  const unsigned code = (first == EACCES || first == EPERM) ? kAccessDeniedCode : kFailureCode;
  return std::unexpected(fmt::format(fmt::runtime(kEmptyFailed), code));
}

}  // namespace trash
