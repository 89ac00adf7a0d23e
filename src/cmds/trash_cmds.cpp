#include "cmds/trash_cmds.h"

#include <cstdlib>
#include <optional>
#include <string>


#include "cmds/app_cmds.h"
#include "engines/fileops/dir_stats.h"
#include "engines/acts/entries.h"
#include "engines/trash/restore.h"
#include "engines/trash/trash_list.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "platform/clock.h"
#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/folders.h"
#include "platform/trash_places.h"
#include "sessions/settings_store.h"

namespace cmds {
namespace {

constexpr std::string_view kPathKey = "path";
constexpr std::string_view kCheckKey = "check";
constexpr std::string_view kDeleteFailed = "Delete failed: {}";
constexpr std::string_view kTrashListFailed = "List Trash failed: {}";
constexpr std::string_view kRestoreFailed = "Restore failed: {}";
constexpr std::string_view kEmptyFailed = "Empty Trash failed: {}";
constexpr std::string_view kNoHomeDirectory = "No home directory";

}  // namespace

namespace {

ipc::CommandReply from(const std::expected<void, std::string>& done) {
  return done ? ipc::CommandReply::ok() : ipc::CommandReply::fail(done.error());
}

trash::RestoreContext restore_context(const nlohmann::json& saved, int stop) {
  trash::RestoreContext ctx;
  // The driver's stand-in for a kill at a step (CommandContext::restore_stop).
  if (stop > 0)
    ctx.step_hook = [stop, passed = 0](trash::RestoreStep, bool) mutable {
      if (++passed == stop) std::_Exit(kRestoreStopExit);
      return false;
    };
  ctx.trashes = platform::user_trashes();
  if (auto home = platform::home_dir()) ctx.home = home->string();
  ctx.now_seconds = platform::unix_seconds_now();
  ctx.protected_folders = entries::guards_of(settings::protected_folders(saved)).protected_folders();
  return ctx;
}

// A trashed folder is worth what it holds: the listing gives it the size
// of its files, counted the way folder statistics count them. A link to a
// folder keeps 0, so its target is never walked.
void add_folder_size(trash::TrashItem& item) {
  if (!item.is_dir) return;
  platform::PathInfo info;
  if (platform::stat_path(item.path, false, info) != 0 || info.kind != platform::EntryKind::directory) return;
  item.size = fileops::count_dir_tree(item.path).total_bytes;
}

}  // namespace

// With "check": true nothing moves: the reply says whether the move would be
// refused, and why, so the page never asks about a move that cannot be made.
// The guards and the move run as a job on the blocking pool: they read the
// settings and reach folders that another process or a stalled volume may
// hold, and the window's thread never waits with them.
// The settings are read once the call is dispatched, off the window's
// thread: the job judges by every save asked before it, however long it
// waits on the pool.
void delete_path(const cmds::CommandContext& ctx, ipc::Call call) {
  run_async_with_settings(ctx, std::move(call), std::string(entries::kTrashMoveFailed),
                          [](ipc::Call& call, const std::shared_ptr<const nlohmann::json>& saved) {
    auto path = ipc::read_arg_path(call, kPathKey);
    if (!path) return call.reject(path.error());
    // Anything but a boolean is refused: a "check" misread as false would move.
    auto check = ipc::read_arg_opt_json(call, kCheckKey);
    if (!check) return call.reject(check.error());
    bool only_check = false;
    if (check->has_value()) {
      auto given = ipc::read_arg_bool(call, kCheckKey);
      if (!given) return call.reject(given.error());
      only_check = *given;
    }
    const auto guards = entries::guards_of(settings::protected_folders(*saved));
    respond_reply(call, from(only_check ? entries::check_move_to_trash(*path, guards) : entries::move_to_trash(*path, guards)));
  });
}

void delete_permanent(const cmds::CommandContext& ctx, ipc::Call call) {
  run_async_with_settings(ctx, std::move(call), std::string(kDeleteFailed),
                          [](ipc::Call& call, const std::shared_ptr<const nlohmann::json>& saved) {
    auto path = ipc::read_arg_path(call, kPathKey);
    if (!path) return call.reject(path.error());
    respond_reply(call, from(entries::delete_permanently(*path, entries::guards_of(settings::protected_folders(*saved)))));
  });
}

nlohmann::json trash_item_json(const trash::TrashItem& item) {
  return {{"deleted_at", item.deleted_at}, {"is_dir", item.is_dir},   {"name", item.name},
          {"original_path", item.original_path}, {"path", item.path}, {"size", item.size}};
}

void list_trash(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kTrashListFailed), [](ipc::Call& call) {
    nlohmann::json rows = nlohmann::json::array();
    for (auto& item : trash::list_items(platform::user_trashes())) {
      add_folder_size(item);
      rows.push_back(trash_item_json(item));
    }
    respond_reply(call, ipc::CommandReply::ok(std::move(rows)));
  });
}

void restore_trash(const cmds::CommandContext& ctx, ipc::Call call) {
  run_async_with_settings(ctx, std::move(call), std::string(kRestoreFailed),
                          [stop = ctx.restore_stop](ipc::Call& call, const std::shared_ptr<const nlohmann::json>& saved) {
    auto trash_path = ipc::read_arg_path(call, "trashPath");
    if (!trash_path) return call.reject(trash_path.error());
    auto original = ipc::read_arg_opt_path(call, "originalPath");
    if (!original) return call.reject(original.error());
    auto strategy = ipc::read_arg_opt_string(call, "strategy");
    if (!strategy) return call.reject(strategy.error());
    auto outcome = trash::restore_item({*trash_path, *original, *strategy}, restore_context(*saved, stop));
    if (!outcome) return respond_reply(call, ipc::CommandReply::fail(outcome.error()));
    nlohmann::json data = outcome->probed ? nlohmann::json{{"conflict", outcome->conflict}, {"dest", outcome->dest}}
                                          : nlohmann::json{{"restored_to", outcome->dest}};
    // What stood at the destination and could not be removed: kept beside it, under this name.
    if (!outcome->kept.empty()) data["kept_at"] = outcome->kept;
    respond_reply(call, ipc::CommandReply::ok(std::move(data)));
  });
}

void empty_trash(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kEmptyFailed), [](ipc::Call& call) {
    respond_reply(call, from(entries::empty_trashes(platform::user_trashes())));
  });
}

void get_trash_path(const cmds::CommandContext&, ipc::Call call) {
  auto files = platform::home_trash_files_dir();
  if (!files) return respond_reply(call, ipc::CommandReply::fail(std::string(kNoHomeDirectory)));
  respond_reply(call, ipc::CommandReply::ok(files->string()));
}

}  // namespace cmds
