#include "cmds/dups_cmds.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "engines/dups/search.h"
#include "ipc/args.h"
#include "platform/detached_thread.h"
#include "platform/memory.h"
#include "state/app_state.h"
#include "core/size_text.h"
#include "core/thread_budget.h"

namespace cmds {

using ipc::Call;
using ipc::CommandContext;
using ipc::CommandReply;
using nlohmann::json;

namespace {

constexpr std::string_view kAlreadyRunning = "Duplicate scan already running";
constexpr std::string_view kThreadFailed = "Failed to start duplicate scan thread";
constexpr std::string_view kScanThreadName = "dup-scan";
constexpr std::uint64_t kDefaultPage = 100;
constexpr std::uint64_t kMaxPage = 500;

json group_json(const dups::FoundGroup& group) {
  json out = json::object();
  out["count"] = group.paths.size();
  out["fileIds"] = group.file_ids;
  out["files"] = group.paths;
  out["size"] = group.size;
  out["sizeHuman"] = core::format_size_human(group.size);
  out["wasted"] = group.wasted();
  out["wastedHuman"] = core::format_size_human(group.wasted());
  return out;
}

// Sorts and stores what the search found, then phase 4, then frees the next start.
void store_result(state::AppState& app, std::vector<dups::FoundGroup>& groups) {
  std::uint64_t wasted = 0;
  std::vector<json> stored;
  try {
    dups::sort_by_wasted(groups);
    stored.reserve(groups.size());
    for (const auto& group : groups) {
      stored.push_back(group_json(group));
      wasted += group.wasted();
    }
  } catch (const std::exception& e) {
    spdlog::error("duplicate search: the result could not be stored: {}", e.what());
    stored.clear();
    wasted = 0;
  }
  app.dup_results.set(std::move(stored));
  app.dup_wasted_bytes.set(wasted);
  app.dup_phase.store(dups::kPhaseDone, std::memory_order_release);
  app.dup_running.store(false);
}

}  // namespace

void run_duplicate_scan(std::shared_ptr<state::AppState> app_ptr, std::string root) {
  auto& app = *app_ptr;
  std::vector<dups::FoundGroup> groups;
  try {
    dups::Progress progress{
        .cancel = app.dup_cancel,
        .files_scanned = app.dup_files_scanned,
        .set_current_file = [&app](const std::string& path) { app.dup_current_file.set(path); },
        .set_phase = [&app](std::uint64_t phase) { app.dup_phase.store(phase, std::memory_order_release); },
    };
    dups::find_duplicate_groups(root, progress, groups);
  } catch (const std::exception& e) {
    spdlog::error("duplicate search of {} failed: {}; keeping the {} groups found before", root, e.what(),
                  groups.size());
  } catch (...) {
    spdlog::error("duplicate search of {} failed; keeping the {} groups found before", root, groups.size());
  }
  store_result(app, groups);
  groups.clear();
  groups.shrink_to_fit();
  // The hashing threads' buffers were freed in arenas of their own.
  platform::return_free_memory();
}

void find_duplicates(const CommandContext& ctx, Call call) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  auto& app = *ctx.state;
  if (app.dup_running.exchange(true)) return respond_reply(call, CommandReply::fail(std::string(kAlreadyRunning)));

  app.dup_cancel.store(false, std::memory_order_relaxed);
  app.dup_phase.store(dups::kPhaseWalk, std::memory_order_release);
  app.dup_files_scanned.store(0, std::memory_order_relaxed);
  app.dup_current_file.set({});
  std::vector<json> old;
  app.dup_results.with([&](std::vector<json>& results) { old.swap(results); });
  old.clear();  // the previous groups are freed here, outside the lock
  app.dup_wasted_bytes.set(0);

  auto started = platform::spawn_detached_thread(
      kScanThreadName, core::kDetachedThreadStack,
      [app = ctx.state, root = std::move(*path)]() mutable { run_duplicate_scan(std::move(app), std::move(root)); });
  if (!started) {
    spdlog::error("duplicate search: the thread could not start: {}", started.error());
    // Back to "no search", so a page following the phase does not wait for one.
    app.dup_phase.store(0, std::memory_order_release);
    app.dup_running.store(false);
    return respond_reply(call, CommandReply::fail(std::string(kThreadFailed)));
  }
  respond_reply(call, CommandReply::ok());
}

void get_dup_stats(const CommandContext& ctx, Call call) {
  auto& app = *ctx.state;
  json data = app.dup_results.with([&](const std::vector<json>& results) {
    json out = json::object();
    out["wastedBytes"] = app.dup_wasted_bytes.get();
    out["phase"] = app.dup_phase.load(std::memory_order_acquire);
    out["filesScanned"] = app.dup_files_scanned.load(std::memory_order_relaxed);
    out["groups"] = results.size();
    out["currentFile"] = app.dup_current_file.get();
    return out;
  });
  respond_reply(call, CommandReply::ok(std::move(data)));
}

void get_dup_result(const CommandContext& ctx, Call call) {
  auto offset = ipc::read_arg_opt_u64(call, "offset");
  if (!offset) return call.reject(offset.error());
  auto limit = ipc::read_arg_opt_u64(call, "limit");
  if (!limit) return call.reject(limit.error());
  auto& app = *ctx.state;
  json data = app.dup_results.with([&](const std::vector<json>& results) {
    const std::uint64_t wasted = app.dup_wasted_bytes.get();
    const std::uint64_t total = results.size();
    const std::uint64_t start = offset->has_value() ? std::min(**offset, total) : 0;
    const std::uint64_t n = !limit->has_value() ? kDefaultPage : **limit == 0 ? 1 : std::min(**limit, kMaxPage);
    const std::uint64_t end = std::min(start + n, total);
    json out = json::object();
    out["cancelled"] = app.dup_cancel.load(std::memory_order_relaxed);
    out["filesScanned"] = app.dup_files_scanned.load(std::memory_order_relaxed);
    out["groups"] = json::array();
    for (std::uint64_t i = start; i < end; ++i) out["groups"].push_back(results[i]);
    out["hasMore"] = start + n < total;
    out["offset"] = start;
    out["totalGroups"] = total;
    out["wastedBytes"] = wasted;
    return out;
  });
  respond_reply(call, CommandReply::ok(std::move(data)));
}

void cancel_dup_scan(const CommandContext& ctx, Call call) {
  ctx.state->dup_cancel.store(true, std::memory_order_relaxed);
  respond_reply(call, CommandReply::ok());
}

}  // namespace cmds
