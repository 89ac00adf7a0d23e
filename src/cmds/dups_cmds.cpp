/*
 * Translates the page's calls into work on the duplicate session held in ctx.state, and its
 * results into JSON. A search started by find_duplicates is followed through get_dup_stats, and
 * its groups are read in pages by get_dup_result. Each group carries a text stamp per file, which
 * the page hands back with the paths when it asks for a move. move_dup_copies then checks the form
 * of that request with parse_move before entries::move_group touches a file, so the stamp text
 * must survive the round trip unchanged.
 */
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
#include "sessions/settings_store.h"
#include "engines/dups/search.h"
#include "engines/acts/entries.h"
#include "ipc/args.h"
#include "ipc/async.h"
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
// A missing limit gives the default page; a larger request is cut to the maximum, which bounds the
// size of one reply.
constexpr std::uint64_t kDefaultPage = 100;
constexpr std::uint64_t kMaxPage = 500;
constexpr std::string_view kBadGroup = "Invalid duplicate group";
constexpr std::string_view kKeepOne = "A group keeps at least one copy";
// Why a group's copies were left where they are.
constexpr std::string_view kSkipKept = "kept";        // no copy left out of the move is still as searched (out of a Trash)
constexpr std::string_view kSkipChanged = "changed";  // a copy to move is no longer as searched
constexpr std::string_view kSkipSame = "same";        // the only copies left out are copies to move (one file)

constexpr std::string_view kMoveFailed = "Failed to move duplicates: {}";

// The group as the page sends it back, checked in form: one stamp per file,
// each index once and in range, at least one copy left out.
std::expected<entries::Group, std::string> parse_move(std::vector<std::string> files, const std::vector<std::string>& texts,
                                                      std::vector<std::uint32_t> move) {
  entries::Group out{.files = std::move(files), .stamps = {}, .move = std::move(move)};
  // Stamps and files are matched by position, so a differing count would pair a file with
  // another's stamp.
  if (texts.size() != out.files.size()) return std::unexpected(std::string(kBadGroup));
  for (const auto& text : texts) {
    auto stamp = entries::parse_stamp(text);
    if (!stamp) return std::unexpected(std::string(kBadGroup));
    out.stamps.push_back(*stamp);
  }
  // The set drops repeats and sorts, which serves both checks below. A move of [1, 1] leaves one
  // entry against two and is refused. With three files, [0, 3] is refused because its largest
  // index, 3, is out of range. The test for empty comes first because an empty set has no last
  // element to read.
  const std::set<std::uint32_t> chosen(out.move.begin(), out.move.end());
  if (chosen.size() != out.move.size() || (!chosen.empty() && *chosen.rbegin() >= out.files.size()))
    return std::unexpected(std::string(kBadGroup));
  // By now the indexes are distinct and in range, so comparing counts is enough: three chosen out
  // of three files leaves no copy. An empty move of a group with files passes.
  if (chosen.size() >= out.files.size()) return std::unexpected(std::string(kKeepOne));
  return out;
}

// An empty text stands for none; the caller tests for none itself and sends null in that case.
std::string_view left_text(entries::GroupLeft left) {
  switch (left) {
    case entries::GroupLeft::kept: return kSkipKept;
    case entries::GroupLeft::changed: return kSkipChanged;
    case entries::GroupLeft::same: return kSkipSame;
    case entries::GroupLeft::none: break;
  }
  return {};
}

json group_json(const dups::FoundGroup& group) {
  json out = json::object();
  out["count"] = group.paths.size();
  out["fileIds"] = group.file_ids;
  out["files"] = group.paths;
  out["size"] = group.size;
  out["sizeHuman"] = core::format_size_human(group.size);
  // Kept in the order of the group's stamps, because parse_move later pairs stamp n with file n.
  json stamps = json::array();
  for (const auto& stamp : group.stamps) stamps.push_back(entries::stamp_text(stamp));
  out["stamps"] = std::move(stamps);
  out["wasted"] = group.wasted();
  out["wastedHuman"] = core::format_size_human(group.wasted());
  return out;
}

}  // namespace

void find_duplicates(const CommandContext& ctx, Call call) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  // A failed thread start leaves the switch for the reply at the end, so each outcome answers the
  // call once.
  switch (ctx.state->dups.start(std::move(*path))) {
    case sessions::DupStart::started: return respond_reply(call, CommandReply::ok());
    case sessions::DupStart::already_running:
      return respond_reply(call, CommandReply::fail(std::string(kAlreadyRunning)));
    case sessions::DupStart::thread_failed: break;
  }
  respond_reply(call, CommandReply::fail(std::string(kThreadFailed)));
}

void get_dup_stats(const CommandContext& ctx, Call call) {
  // One local value feeds the whole reply, so the counters and the phase come from the same call
  // to the session.
  const auto stats = ctx.state->dups.stats();
  json data = json::object();
  data["wastedBytes"] = stats.wasted_bytes;
  data["phase"] = stats.phase;
  data["filesScanned"] = stats.files_scanned;
  data["filesSkipped"] = stats.files_skipped;
  data["groups"] = stats.groups;
  data["currentFile"] = stats.current_file;
  data["workDone"] = stats.work_done;
  data["workTotal"] = stats.work_total;
  respond_reply(call, CommandReply::ok(std::move(data)));
}

void get_dup_result(const CommandContext& ctx, Call call) {
  // Two layers come back: the outer one fails on a bad argument, the inner one is empty when the
  // page sent none. Hence the double dereference further down.
  auto offset = ipc::read_arg_opt_u64(call, "offset");
  if (!offset) return call.reject(offset.error());
  auto limit = ipc::read_arg_opt_u64(call, "limit");
  if (!limit) return call.reject(limit.error());
  // The groups are an immutable snapshot: the page is written without the session's lock.
  const auto found = ctx.state->dups.result();
  const auto& results = *found.groups;
  const std::uint64_t total = results.size();
  // An offset past the end is pulled back to the total: 900 with 250 groups gives start 250, an
  // empty page and hasMore false. The reply reports the corrected offset, not the one asked for.
  const std::uint64_t start = offset->has_value() ? std::min(**offset, total) : 0;
  // No limit gives 100, 0 gives 1 so that a page can still advance, and 9000 gives 500.
  const std::uint64_t n = !limit->has_value() ? kDefaultPage : **limit == 0 ? 1 : std::min(**limit, kMaxPage);
  // The sum cannot overflow in practice, as start is at most the number of groups held and n at
  // most 500. With 250 groups, offset 200 and limit 100, the page ends at 250.
  const std::uint64_t end = std::min(start + n, total);
  json data = json::object();
  data["cancelled"] = found.cancelled;
  data["filesScanned"] = found.files_scanned;
  data["filesSkipped"] = found.files_skipped;
  data["groups"] = json::array();
  for (std::uint64_t i = start; i < end; ++i) data["groups"].push_back(group_json(results[i]));
  data["hasMore"] = start + n < total;
  data["offset"] = start;
  data["totalGroups"] = total;
  data["wastedBytes"] = found.wasted_bytes;
  respond_reply(call, CommandReply::ok(std::move(data)));
}

void cancel_dup_scan(const CommandContext& ctx, Call call) {
  // The reply is ok whether or not a search was under way, since no result of the cancel is looked
  // at.
  ctx.state->dups.cancel();
  respond_reply(call, CommandReply::ok());
}

// On the pool's slow lane: the move may wait for another window's.
void move_dup_copies(const CommandContext& ctx, Call call) {
  // The settings as read once the call is dispatched: a save answered or
  // queued before this move counts, although the move may wait its turn.
  run_async_with_settings(ctx, std::move(call), std::string(kMoveFailed), [](Call& call, const std::shared_ptr<const json>& saved) {
    // The arguments are read inside the job, so a bad one is rejected from there, still before
    // anything is moved.
    auto files = ipc::read_arg_path_list(call, "files");
    if (!files) return call.reject(files.error());
    auto stamps = ipc::read_arg_string_list(call, "stamps");
    if (!stamps) return call.reject(stamps.error());
    auto move = ipc::read_arg_u32_list(call, "move");
    if (!move) return call.reject(move.error());
    auto group = parse_move(std::move(*files), *stamps, std::move(*move));
    if (!group) return respond_reply(call, CommandReply::fail(group.error()));
    // The protected folders come from the settings snapshot given to this job and become the
    // guards for the move.
    auto done = entries::move_group(*group, entries::guards_of(settings::protected_folders(*saved)));
    if (!done) return respond_reply(call, CommandReply::fail(done.error()));
    json data = json::object();
    data["failed"] = json::array();
    // A copy that could not be moved is listed by index within an ok reply, so the page must read
    // this list and not take ok to mean that all copies moved.
    for (const auto& [index, why] : done->failed) data["failed"].push_back(json{{"error", why}, {"index", index}});
    data["moved"] = done->moved;
    data["skipped"] = done->left == entries::GroupLeft::none ? json(nullptr) : json(std::string(left_text(done->left)));
    data["stale"] = done->stale;
    respond_reply(call, CommandReply::ok(std::move(data)));
  }, {}, ipc::Lane::slow);
}

}  // namespace cmds
