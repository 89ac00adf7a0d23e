// The read-only scan queries. Each checks the scan id before it takes any
// lock and holds the `result` lock while it builds its rows, so one reply
// always comes from one arena and release_scan waits for it.
#include <string_view>

#include "cmds/scan_cmds.h"
#include "cmds/scan_query.h"
#include "cmds/scan_result.h"
#include "ipc/args.h"
#include "platform/env.h"
#include "text.h"

namespace cmds {

using ipc::Call;
using ipc::CommandContext;
using ipc::CommandReply;
using nlohmann::json;

namespace {

constexpr std::string_view kNoScanResult = "No scan result";
constexpr std::string_view kNoScanData = "No scan data";
constexpr std::string_view kChunkNotFound = "Chunk not found";

CommandReply fail(std::string_view text) { return CommandReply::fail(std::string(text)); }

}  // namespace

void get_scan_result(const CommandContext& ctx, Call call) {
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto settings = ipc::read_arg_opt_json(call, "settings");
  if (!settings) return call.reject(settings.error());
  auto& app = *ctx.state;
  if (scan::scan_id_is_stale(app, *scan_id)) return respond_reply(call, fail(scan::kStaleScanId));

  std::uint64_t current = app.scan_id.load();
  auto cached = app.result_json.with([&](auto& held) -> std::optional<json> {
    if (held && held->first == current) return held->second;
    return std::nullopt;
  });
  if (cached) return respond_reply(call, CommandReply::ok(std::move(*cached)));

  auto fresh = app.result.with([&](auto& result) -> std::optional<json> {
    if (!result) return std::nullopt;
    return scan::scan_result_to_json(*result, current, *settings);
  });
  if (!fresh) return respond_reply(call, fail(kNoScanResult));
  respond_reply(call, CommandReply::ok(std::move(*fresh)));
}

void get_stats(const CommandContext& ctx, Call call) {
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto& app = *ctx.state;
  if (scan::scan_id_is_stale(app, *scan_id)) return respond_reply(call, fail(scan::kStaleScanId));
  auto stats = app.result.with([](auto& result) -> std::optional<json> {
    if (!result) return std::nullopt;
    return scan::scan_stats_to_json(*result);
  });
  if (!stats) return respond_reply(call, fail(kNoScanData));
  respond_reply(call, CommandReply::ok(std::move(*stats)));
}

void get_chunk(const CommandContext& ctx, Call call) {
  auto chunk_index = ipc::read_arg_u32(call, "chunkIndex");
  if (!chunk_index) return call.reject(chunk_index.error());
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto settings = ipc::read_arg_opt_json(call, "settings");
  if (!settings) return call.reject(settings.error());
  auto& app = *ctx.state;
  if (scan::scan_id_is_stale(app, *scan_id)) return respond_reply(call, fail(scan::kStaleScanId));

  std::uint32_t chunk_size = scan::chunk_size_from_settings(*settings);
  // The reply text is written while the lock is still held: the rows point
  // at nothing in the arena, but building and serialising them in one hold
  // keeps the reply one snapshot and spares a second copy of the rows.
  auto text = app.result.with([&](auto& result) -> std::optional<std::string> {
    if (!result) return std::nullopt;
    auto envelope = scan::chunk_envelope(*result, *chunk_index, chunk_size);
    if (!envelope) return std::nullopt;
    return ipc::serialize_command_reply(CommandReply::ok(std::move(*envelope)));
  });
  if (!text) return respond_reply(call, fail(kChunkNotFound));
  call.resolve_text(std::move(*text));
}

void get_children(const CommandContext& ctx, Call call) {
  auto node_index = ipc::read_arg_u32(call, "nodeIndex");
  if (!node_index) return call.reject(node_index.error());
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto settings = ipc::read_arg_opt_json(call, "settings");
  if (!settings) return call.reject(settings.error());
  auto& app = *ctx.state;
  if (scan::scan_id_is_stale(app, *scan_id)) return respond_reply(call, fail(scan::kStaleScanId));

  std::uint32_t chunk_size = scan::chunk_size_from_settings(*settings);
  json rows = app.result.with([&](auto& result) {
    if (!result) return json::array();
    return scan::children_rows(*result, *node_index, chunk_size);
  });
  respond_reply(call, CommandReply::ok(std::move(rows)));
}

void search_tree(const CommandContext& ctx, Call call) {
  auto query = ipc::read_arg_string(call, "query");
  if (!query) return call.reject(query.error());
  auto limit = ipc::read_arg_opt_u64(call, "limit");
  if (!limit) return call.reject(limit.error());
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto& app = *ctx.state;
  // The stale test comes first: a stale call with a blank query still fails.
  if (scan::scan_id_is_stale(app, *scan_id)) return respond_reply(call, fail(scan::kStaleScanId));

  std::string q = platform::utf8_lower(text::trim_unicode_ws(*query));
  if (q.empty()) return respond_reply(call, CommandReply::ok(json::array()));
  std::uint64_t max_rows = std::min(limit->value_or(scan::kDefaultSearchLimit), scan::kMaxSearchLimit);
  json rows = app.result.with([&](auto& result) {
    if (!result) return json::array();
    return scan::search_rows(*result, q, max_rows);
  });
  respond_reply(call, CommandReply::ok(std::move(rows)));
}

void request_permissions(const CommandContext&, Call call) {
  auto path = ipc::read_arg_opt_string(call, "path");
  if (!path) return call.reject(path.error());
  respond_reply(call, CommandReply::ok(json{{"permissions", "not_needed"}}));
}

}  // namespace cmds
