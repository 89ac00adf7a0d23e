// The commands that act on a scan session as a whole: start it, cancel it,
// release its tree, and report its progress.
#include <chrono>
#include <optional>
#include <algorithm>
#include <utility>
#include <string_view>

#include "cmds/scan_cmds.h"
#include "cmds/scan_json.h"
#include "sessions/app_state.h"
#include "sessions/scan_session.h"
#include "engines/scan/scan_query.h"
#include "engines/scan/scan_result.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "sessions/settings_store.h"
#include "core/path_guard.h"
#include "platform/clock.h"
#include "platform/detached_thread.h"
#include "platform/held_path.h"
#include "platform/launch_marks.h"
#include "engines/scan/activity.h"
#include "engines/scan/bounded_logs.h"

namespace cmds {

using ipc::Call;
using ipc::CommandReply;
using nlohmann::json;

namespace {

constexpr std::string_view kAlreadyRunning = "Scan already running";
constexpr std::string_view kThreadFailed = "Failed to start scan thread";
constexpr std::string_view kNotAFolder = "Path is not a folder";
constexpr std::uint64_t kDefaultTimeoutSecs = 120;
constexpr std::uint64_t kMaxTimeoutSecs = 3600;  // the page's limit for the stored timeout
constexpr std::size_t kLiveEntries = 50;
constexpr std::uint64_t kPhaseRunning = 0;

struct StartArgs {
  std::string path;
  bool follow_symlinks = false;
  std::uint64_t timeout_secs = kDefaultTimeoutSecs;
};

// The arguments in the order the page's contract reads them, or the rejection text.
std::expected<StartArgs, std::string> read_start_args(const Call& call) {
  StartArgs args;
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return std::unexpected(path.error());
  args.path = std::move(*path);
  auto follow = ipc::read_arg_opt_json(call, "followSymlinks");
  if (!follow) return std::unexpected(follow.error());
  if (*follow) {
    // The boolean reader words the rejection of any other kind of value.
    auto flag = ipc::read_arg_bool(call, "followSymlinks");
    if (!flag) return std::unexpected(flag.error());
    args.follow_symlinks = *flag;
  }
  auto timeout = ipc::read_arg_opt_u64(call, "timeoutSecs");
  if (!timeout) return std::unexpected(timeout.error());
  args.timeout_secs = timeout->value_or(kDefaultTimeoutSecs);
  return args;
}

// The folder to walk, as the system resolves the path, or why it cannot be
// scanned. A typo must not become an empty "completed" scan, so the path is
// checked before any id is taken. Resolved once here, so every path of the
// tree starts from the folder that was walked and holds no link, "." or
// ".." on the way: "F/lnk/.." is the folder above the link's target, as
// the system has it, and a file shown below it is that folder's file.
std::expected<std::string, std::string> checked_scan_root(std::string_view path) {
  auto valid = guard::validate_user_path(path);
  if (!valid) return std::unexpected(valid.error());
  auto resolved = platform::resolved_folder_path(*valid);
  if (!resolved) return std::unexpected(std::string(kNotAFolder));
  return std::move(*resolved);
}

// What the scan thread tells the page: events through the window side, and
// the result's reply data written once.
class HostScanListener final : public sessions::ScanListener {
 public:
  explicit HostScanListener(ipc::Host* host) : host_(host) {}

  void progress(std::uint64_t scan_id, const scanner::ProgressUpdate& update,
                const scan::ErrorsSummary& errors) override {
    emit(kProgressEvent, json{{"scan_id", scan_id}, {"files", update.files}, {"dirs", update.dirs},
                              {"bytes", update.bytes}, {"path", update.path},
                              {"errors_summary", errors_summary_json(errors)}});
  }

  void complete(std::uint64_t scan_id, scanner::ScanStatus termination) override {
    platform::launch_mark("scan-finished");
    emit(kCompleteEvent, json{{"scan_id", scan_id}, {"phase", sessions::kPhaseDone}, {"is_running", false},
                              {"termination", termination_json(termination)}});
  }

  std::string result_text(const scan::ScanResult& result, std::uint64_t scan_id) override {
    return ipc::dump_json(scan_result_json(result, scan_id, std::nullopt));
  }

 private:
  // A failed send reaches nobody who could act on it; the scan goes on.
  void emit(std::string_view name, const json& payload) {
    try {
      host_->emit_event(name, payload);
    } catch (...) {
    }
  }

  ipc::Host* host_;  // lives as long as the program
};

// Starts the scan thread; the running flag is already taken and is given
// back on failure. The new scan's id, or the failure text.
std::expected<std::uint64_t, std::string> begin_scan(const CommandContext& ctx, const StartArgs& args);

void answer_start(Call& call, const std::expected<std::uint64_t, std::string>& started) {
  if (!started) return respond_reply(call, CommandReply::fail(started.error()));
  respond_reply(call, CommandReply::ok(json{{"scan_id", *started}, {"status", "started"}}));
}

using sessions::LaunchScan;

// How long a start waits for the launch scan to have started, and for one it
// replaces to have stopped.
constexpr std::chrono::milliseconds kLaunchWait{10'000};

// The page's first start after a launch: the same folder with the same
// options is the launch scan itself, answered as just started (its end is
// announced again when it came before the page listened); anything else
// stops the launch scan and starts afresh.
void take_over_or_start(const CommandContext& ctx, const StartArgs& args, Call& call) {
  auto& app = *ctx.state;
  auto launch = app.scan.take_launch(kLaunchWait);
  if (launch && launch->scan_id != 0 && launch->path == args.path && launch->follow_symlinks == args.follow_symlinks &&
      launch->timeout_secs == args.timeout_secs) {
    answer_start(call, launch->scan_id);
    // An end announced before now may have come before the page listened;
    // one announced later reaches it, since it asked first.
    if (app.scan.completed_scan_id() == launch->scan_id) scan_listener(ctx.host)->complete(launch->scan_id, app.scan.termination());
    return;
  }
  if (launch && launch->scan_id != 0 && app.scan.scan_id() == launch->scan_id && app.scan.cancel())
    app.scan.wait_idle(kLaunchWait);
  if (!app.scan.claim()) return respond_reply(call, CommandReply::fail(std::string(kAlreadyRunning)));
  answer_start(call, begin_scan(ctx, args));
}

}  // namespace

std::shared_ptr<sessions::ScanListener> scan_listener(ipc::Host* host) {
  return std::make_shared<HostScanListener>(host);
}

void start_scan(const CommandContext& ctx, Call call) {
  auto args = read_start_args(call);
  if (!args) return call.reject(args.error());
  auto& app = *ctx.state;
  if (app.scan.has_launch())
    return ipc::run_async(*ctx.pool, std::move(call), std::string(kThreadFailed),
                          [ctx, args = std::move(*args)](Call& owned) { take_over_or_start(ctx, args, owned); });
  // The scan counts as running from here, so a cancel that arrives while the
  // root is still being checked ends it as "cancelled" instead of being lost.
  if (!app.scan.claim()) return respond_reply(call, CommandReply::fail(std::string(kAlreadyRunning)));
  // Checking the root reads the file system, which may hang (a dead network
  // mount): never on the caller's thread, which is the window's.
  ipc::run_async(*ctx.pool, std::move(call), std::string(kThreadFailed),
                 [ctx, args = std::move(*args)](Call& owned) { answer_start(owned, begin_scan(ctx, args)); },
                 [ctx](Call& owned, const std::string&) {
                   // No scan thread was started for this call: give the running flag back.
                   ctx.state->scan.unclaim();
                   respond_reply(owned, CommandReply::fail(std::string(kThreadFailed)));
                 });
}

namespace {

// The options the page will ask with: its stored settings, read the way it reads them.
StartArgs stored_start_args(sessions::AppState& app, const std::string& path) {
  StartArgs args{path, false, kDefaultTimeoutSecs};
  if (auto stored = app.settings.value(); stored->is_object()) {
    if (auto it = stored->find("follow_symlinks"); it != stored->end() && it->is_boolean()) args.follow_symlinks = it->get<bool>();
    if (auto it = stored->find("scan_timeout_secs"); it != stored->end() && it->is_number_integer()) {
      auto secs = it->get<std::int64_t>();
      if (secs >= 0 && secs <= static_cast<std::int64_t>(kMaxTimeoutSecs)) args.timeout_secs = static_cast<std::uint64_t>(secs);
    }
  }
  return args;
}

}  // namespace

void start_launch_scan(const CommandContext& ctx, const std::string& path) {
  if (!ctx.state->scan.begin_launch(path)) return;
  // The record is complete once the scan has started (or failed to); a start
  // from the page waits for that.
  auto settle = [app = ctx.state](const StartArgs& args, std::uint64_t id) {
    app->scan.settle_launch(LaunchScan{args.path, args.follow_symlinks, args.timeout_secs, id, true});
  };
  // The settings file and the root are read on the pool, never on the
  // window's thread that calls this.
  ipc::run_async(*ctx.pool, Call("start_scan", json::object(), [](ipc::Answer) {}), std::string(kThreadFailed),
                 [ctx, path, settle](Call& own) {
                   const StartArgs args = stored_start_args(*ctx.state, path);
                   auto started = begin_scan(ctx, args);
                   if (started) platform::launch_mark("scan-started");
                   settle(args, started ? *started : 0);
                   answer_start(own, started);  // to nobody: the page takes the scan over later
                 },
                 [ctx, path, settle](Call&, const std::string&) {
                   ctx.state->scan.unclaim();
                   settle(StartArgs{path, false, kDefaultTimeoutSecs}, 0);
                 });
}

namespace {

std::expected<std::uint64_t, std::string> begin_scan(const CommandContext& ctx, const StartArgs& args) {
  auto& app = *ctx.state;
  auto root = checked_scan_root(args.path);
  if (!root) {
    app.scan.unclaim();
    return std::unexpected(root.error());
  }
  auto id = app.scan.start(sessions::ScanRequest{.root = std::move(*root),
                                                 .follow_symlinks = args.follow_symlinks,
                                                 .timeout_secs = args.timeout_secs},
                           scan_listener(ctx.host));
  if (!id) return std::unexpected(std::string(kThreadFailed));
  return *id;
}

}  // namespace

void cancel_scan(const CommandContext& ctx, Call call) {
  respond_reply(call, CommandReply::ok(ctx.state->scan.cancel()));
}

void release_scan(const CommandContext& ctx, Call call) {
  ctx.state->scan.release();
  respond_reply(call, CommandReply::ok());
}

namespace {

// How the scan stands: running (null), or how it ended.
json termination_of(const sessions::ScanProgress& p) {
  if (p.running) return nullptr;
  if (p.result) return termination_json(p.result->scan_status);
  if (std::any_of(p.errors.begin(), p.errors.end(),
                  [](const std::string& e) { return e.starts_with(scanner::kTimeoutPrefix); }))
    return "timed_out";
  return p.cancel_requested ? "cancelled" : "failed";
}

std::vector<std::string> live_entries(std::vector<std::string> texts) {
  if (texts.size() > kLiveEntries) texts.erase(texts.begin(), texts.end() - kLiveEntries);
  return texts;
}

}  // namespace

void get_scan_progress(const CommandContext& ctx, Call call) {
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto& app = *ctx.state;
  if (app.scan.is_stale(*scan_id)) return respond_reply(call, CommandReply::fail(std::string(kStaleScanId)));

  auto snap = app.scan.progress();
  // A finished scan reports its stored result's totals.
  if (snap.result) snap.files = snap.result->total_files, snap.dirs = snap.result->total_dirs, snap.bytes = snap.result->total_size;
  auto now = platform::monotonic_now();
  std::uint64_t elapsed =
      now > snap.started_at ? std::chrono::duration_cast<std::chrono::seconds>(now - snap.started_at).count() : 0;

  json record = json::object();
  record["files_found"] = snap.files;
  record["dirs_found"] = snap.dirs;
  record["bytes_found"] = snap.bytes;
  record["is_running"] = snap.running;
  record["current_dir"] = snap.current_dir;
  record["elapsed_secs"] = elapsed;
  record["phase"] = snap.running ? kPhaseRunning : sessions::kPhaseDone;
  record["errors_summary"] = errors_summary_json(scan::scan_errors_summary(snap.errors));
  record["error_count"] = static_cast<std::uint64_t>(snap.errors.size());
  record["last_error"] = snap.errors.empty() ? std::string() : snap.errors.back();
  record["termination"] = termination_of(snap);
  record["errors"] = std::move(snap.errors);
  record["live_entries"] = live_entries(std::move(snap.recent_paths));
  respond_reply(call, CommandReply::ok(std::move(record)));
}

}  // namespace cmds
