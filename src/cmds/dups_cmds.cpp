#include "cmds/dups_cmds.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "cmds/app_cmds.h"
#include "cmds/trash_cmds.h"
#include "sessions/settings_store.h"
#include "core/app_info.h"
#include "core/path_guard.h"
#include "engines/dups/search.h"
#include "engines/trash/deletion.h"
#include "engines/trash/listed_file.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "platform/content_reader.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/trash_places.h"
#include "sessions/app_state.h"
#include "sessions/dup_session.h"
#include "core/size_text.h"

namespace cmds {

using ipc::Call;
using ipc::CommandReply;
using nlohmann::json;

namespace {

constexpr std::string_view kAlreadyRunning = "Duplicate scan already running";
constexpr std::string_view kThreadFailed = "Failed to start duplicate scan thread";
constexpr std::uint64_t kDefaultPage = 100;
constexpr std::uint64_t kMaxPage = 500;
constexpr std::string_view kBadGroup = "Invalid duplicate group";
constexpr std::string_view kKeepOne = "A group keeps at least one copy";
// Why a group's copies were left where they are.
constexpr std::string_view kSkipKept = "kept";        // no copy left out of the move is still as searched (out of a Trash)
constexpr std::string_view kSkipChanged = "changed";  // a copy to move is no longer as searched
constexpr std::string_view kSkipSame = "same";        // the only copies left out are copies to move (one file)

constexpr std::string_view kMoveFailed = "Failed to move duplicates: {}";
constexpr std::string_view kMoveBusy = "Another move of duplicates is still under way: try again once it has finished";
constexpr std::string_view kMoveLockFailed = "Cannot lock {}: {}";
constexpr std::string_view kMoveLockName = "dup-moves.lock";
// Far beyond one group's move (a few renames), so only a window that keeps
// the lock for good, or a stopped one, makes a move give up.
constexpr std::chrono::milliseconds kMoveLockWait{10'000};
constexpr unsigned kOwnerOnly = 0600;

// One group's move as the page sends it back.
struct GroupMove {
  std::vector<std::string> files;
  std::vector<dups::SearchedStamp> stamps;  // one per file
  std::vector<std::uint32_t> move;          // indexes, each once
  std::set<std::uint32_t> chosen;           // the same, for look-ups
};

std::expected<GroupMove, std::string> parse_move(std::vector<std::string> files, const std::vector<std::string>& texts,
                                                 std::vector<std::uint32_t> move) {
  GroupMove out{.files = std::move(files), .stamps = {}, .move = std::move(move), .chosen = {}};
  if (texts.size() != out.files.size()) return std::unexpected(std::string(kBadGroup));
  for (const auto& text : texts) {
    auto stamp = trash::parse_stamp(text);
    if (!stamp) return std::unexpected(std::string(kBadGroup));
    out.stamps.push_back(*stamp);
  }
  out.chosen.insert(out.move.begin(), out.move.end());
  if (out.chosen.size() != out.move.size() || (!out.chosen.empty() && *out.chosen.rbegin() >= out.files.size()))
    return std::unexpected(std::string(kBadGroup));
  if (out.chosen.size() >= out.files.size()) return std::unexpected(std::string(kKeepOne));
  return out;
}

// What the checks before a move found.
struct Verdict {
  std::vector<guard::DeleteTarget> verified;  // the copies to move, in `move` order, when none is skipped
  std::string_view skipped;                   // why the whole group stays where it is; empty when it moves
  std::vector<std::uint32_t> stale;           // the copies no longer as searched (gone or changed)
};

// Before anything moves: a copy that stays is still as searched, lies in no
// Trash and is not one of the copies to move under another name (or the
// same one sent twice): then the content outlives the move. Every copy to
// move must be as searched too.
Verdict verify_group(const GroupMove& group) {
  const auto trashes = platform::candidate_trashes();
  std::vector<trash::ListedNow> now;
  Verdict out;
  for (std::uint32_t i = 0; i < group.files.size(); ++i) {
    now.push_back(trash::held_as_listed(group.files[i], group.stamps[i], trashes));
    if (!now.back().target) out.stale.push_back(i);
  }
  std::set<std::pair<std::uint64_t, std::uint64_t>> moving;  // device, inode as searched
  for (std::uint32_t i : group.move) moving.insert({group.stamps[i].device, group.stamps[i].inode});
  bool kept = false;
  bool same = false;
  for (std::uint32_t i = 0; i < group.files.size() && !kept; ++i) {
    if (group.chosen.contains(i) || !now[i].target || now[i].in_trash) continue;
    if (moving.contains({group.stamps[i].device, group.stamps[i].inode})) {
      same = true;
      continue;
    }
    kept = true;
  }
  if (!kept) {
    out.skipped = same ? kSkipSame : kSkipKept;
    return out;
  }
  for (std::uint32_t i : group.move) {
    if (!now[i].target) {
      out.skipped = kSkipChanged;
      out.verified.clear();
      return out;
    }
    out.verified.push_back(std::move(*now[i].target));
  }
  return out;
}

// Each verified copy through the guards of delete_path; the mover holds it
// again, acts only while it is still the copy as searched, and checks that
// what went to the Trash is that copy.
void move_verified(const GroupMove& group, const std::vector<guard::DeleteTarget>& verified, const json& saved,
                   json& moved, json& failed) {
  const auto protected_entries = settings::protected_folders(saved);
  const auto checks = delete_checks(protected_entries);
  // Another name of a file already moved (a hard link) is checked against
  // the file as this move left it: the move changed its change time, and
  // only a change after that is another program's.
  std::map<std::pair<std::uint64_t, std::uint64_t>, platform::ListedStamp> moved_as;
  for (std::size_t n = 0; n < group.move.size(); ++n) {
    const std::uint32_t i = group.move[n];
    auto target = guard_path(group.files[i], protected_entries);
    std::expected<void, std::string> done;
    const std::pair<std::uint64_t, std::uint64_t> file{group.stamps[i].device, group.stamps[i].inode};
    platform::ListedStamp expected = group.stamps[i];
    if (auto it = moved_as.find(file); it != moved_as.end()) expected = it->second;
    platform::ListedStamp after{};
    if (!target) {
      done = std::unexpected(target.error());
    } else if (target->device != verified[n].device || target->inode != verified[n].inode) {
      done = std::unexpected(std::string(guard::kPathChanged));
    } else {
      done = trash::move_to_trash(*target, checks, expected, &after);
      if (done && after.inode == file.second) moved_as[file] = after;
    }
    if (done) {
      moved.push_back(i);
    } else {
      failed.push_back(json{{"error", done.error()}, {"index", i}});
    }
  }
}

// One group move at a time for the user, across processes: a second window
// (the smart-scan mode and automation take no single-instance claim) that
// keeps the copy this one moves would otherwise find its kept copy still in
// place, as this one does, and the group would have none left out of the
// Trash. Held from before the group is checked until its last copy has
// moved, so the later move checks its kept copy after the earlier one is
// done. The file lies beside the settings, in the folder every process of
// the user takes for its own.
std::expected<platform::FileLock, std::string> take_move_turn() {
  const auto folder = core::app_data_dir();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto file = folder / kMoveLockName;
  auto held = platform::FileLock::take(file, kMoveLockWait, kOwnerOnly);
  if (held) return std::move(*held);
  if (held.error() == EWOULDBLOCK) return std::unexpected(std::string(kMoveBusy));
  return std::unexpected(fmt::format(fmt::runtime(kMoveLockFailed), file.string(), platform::os_error_text(held.error())));
}

json group_json(const dups::FoundGroup& group) {
  json out = json::object();
  out["count"] = group.paths.size();
  out["fileIds"] = group.file_ids;
  out["files"] = group.paths;
  out["size"] = group.size;
  out["sizeHuman"] = core::format_size_human(group.size);
  json stamps = json::array();
  for (const auto& stamp : group.stamps) stamps.push_back(trash::stamp_text(stamp));
  out["stamps"] = std::move(stamps);
  out["wasted"] = group.wasted();
  out["wastedHuman"] = core::format_size_human(group.wasted());
  return out;
}

}  // namespace

void find_duplicates(const CommandContext& ctx, Call call) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  switch (ctx.state->dups.start(std::move(*path))) {
    case sessions::DupStart::started: return respond_reply(call, CommandReply::ok());
    case sessions::DupStart::already_running:
      return respond_reply(call, CommandReply::fail(std::string(kAlreadyRunning)));
    case sessions::DupStart::thread_failed: break;
  }
  respond_reply(call, CommandReply::fail(std::string(kThreadFailed)));
}

void get_dup_stats(const CommandContext& ctx, Call call) {
  const auto stats = ctx.state->dups.stats();
  json data = json::object();
  data["wastedBytes"] = stats.wasted_bytes;
  data["phase"] = stats.phase;
  data["filesScanned"] = stats.files_scanned;
  data["groups"] = stats.groups;
  data["currentFile"] = stats.current_file;
  data["workDone"] = stats.work_done;
  data["workTotal"] = stats.work_total;
  respond_reply(call, CommandReply::ok(std::move(data)));
}

void get_dup_result(const CommandContext& ctx, Call call) {
  auto offset = ipc::read_arg_opt_u64(call, "offset");
  if (!offset) return call.reject(offset.error());
  auto limit = ipc::read_arg_opt_u64(call, "limit");
  if (!limit) return call.reject(limit.error());
  // The groups are an immutable snapshot: the page is written without the session's lock.
  const auto found = ctx.state->dups.result();
  const auto& results = *found.groups;
  const std::uint64_t total = results.size();
  const std::uint64_t start = offset->has_value() ? std::min(**offset, total) : 0;
  const std::uint64_t n = !limit->has_value() ? kDefaultPage : **limit == 0 ? 1 : std::min(**limit, kMaxPage);
  const std::uint64_t end = std::min(start + n, total);
  json data = json::object();
  data["cancelled"] = found.cancelled;
  data["filesScanned"] = found.files_scanned;
  data["groups"] = json::array();
  for (std::uint64_t i = start; i < end; ++i) data["groups"].push_back(group_json(results[i]));
  data["hasMore"] = start + n < total;
  data["offset"] = start;
  data["totalGroups"] = total;
  data["wastedBytes"] = found.wasted_bytes;
  respond_reply(call, CommandReply::ok(std::move(data)));
}

void cancel_dup_scan(const CommandContext& ctx, Call call) {
  ctx.state->dups.cancel();
  respond_reply(call, CommandReply::ok());
}

// On the pool's slow lane: the move may wait for another window's.
void move_dup_copies(const CommandContext& ctx, Call call) {
  // The settings as read once the call is dispatched: a save answered or
  // queued before this move counts, although the move may wait its turn.
  run_async_with_settings(ctx, std::move(call), std::string(kMoveFailed), [](Call& call, const std::shared_ptr<const json>& saved) {
    auto files = ipc::read_arg_path_list(call, "files");
    if (!files) return call.reject(files.error());
    auto stamps = ipc::read_arg_string_list(call, "stamps");
    if (!stamps) return call.reject(stamps.error());
    auto move = ipc::read_arg_u32_list(call, "move");
    if (!move) return call.reject(move.error());
    auto group = parse_move(std::move(*files), *stamps, std::move(*move));
    if (!group) return respond_reply(call, CommandReply::fail(group.error()));
    auto turn = take_move_turn();
    if (!turn) return respond_reply(call, CommandReply::fail(turn.error()));

    json data = json::object();
    data["failed"] = json::array();
    data["moved"] = json::array();
    data["skipped"] = nullptr;
    auto verdict = verify_group(*group);
    data["stale"] = verdict.stale;
    if (!verdict.skipped.empty()) {
      data["skipped"] = std::string(verdict.skipped);
    } else {
      move_verified(*group, verdict.verified, *saved, data["moved"], data["failed"]);
    }
    respond_reply(call, CommandReply::ok(std::move(data)));
  }, {}, ipc::Lane::slow);
}

}  // namespace cmds
