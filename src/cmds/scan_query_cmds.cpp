// The read-only scan queries. Each checks the scan id first, then takes the
// session's finished tree as an immutable snapshot and builds its rows from
// it without any lock: one reply always comes from one arena, and a release
// or a new scan meanwhile leaves that arena whole until the reply is done.
#include <string_view>

#include "cmds/scan_cmds.h"
#include "cmds/scan_json.h"
#include "core/text.h"
#include "engines/scan/scan_query.h"
#include "engines/scan/scan_result.h"
#include "ipc/args.h"
#include "platform/utf8.h"
#include "sessions/app_state.h"

namespace cmds {

using ipc::Call;
using ipc::CommandReply;
using nlohmann::json;

namespace {

constexpr std::string_view kNoScanResult = "No scan result";
constexpr std::string_view kNoScanData = "No scan data";
constexpr std::string_view kChunkNotFound = "Chunk not found";

CommandReply fail(std::string_view text) { return CommandReply::fail(std::string(text)); }

// The arguments get_chunk and get_children share, read in their order: an
// index under `index_key`, then "scanId" and "settings".
struct TreeQueryArgs {
  std::uint32_t index = 0;
  std::optional<std::uint64_t> scan_id;
  std::uint32_t chunk_size = 0;
};

ipc::ArgResult<TreeQueryArgs> read_tree_query_args(const Call& call, std::string_view index_key) {
  auto index = ipc::read_arg_u32(call, index_key);
  if (!index) return std::unexpected(index.error());
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return std::unexpected(scan_id.error());
  auto settings = ipc::read_arg_opt_json(call, "settings");
  if (!settings) return std::unexpected(settings.error());
  return TreeQueryArgs{*index, *scan_id, chunk_size_from_settings(*settings)};
}

// The envelope of a success whose data is written as text in between: the
// same bytes serialize_command_reply writes for that data.
constexpr char kEnvelopeClose = '}';

}  // namespace

void get_scan_result(const CommandContext& ctx, Call call) {
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto settings = ipc::read_arg_opt_json(call, "settings");
  if (!settings) return call.reject(settings.error());
  auto& app = *ctx.state;
  if (app.scan.is_stale(*scan_id)) return respond_reply(call, fail(kStaleScanId));

  std::uint64_t current = app.scan.scan_id();
  if (auto cached = app.scan.result_text(current)) {
    // The data as the scan thread wrote it, in the envelope serialize_command_reply writes.
    std::string reply(ipc::kSuccessDataOpen);
    reply += *cached;
    reply += kEnvelopeClose;
    return call.resolve_text(std::move(reply));
  }

  auto result = app.scan.result();
  if (!result) return respond_reply(call, fail(kNoScanResult));
  respond_reply(call, CommandReply::ok(scan_result_json(*result, current, *settings)));
}

void get_stats(const CommandContext& ctx, Call call) {
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  auto& app = *ctx.state;
  if (app.scan.is_stale(*scan_id)) return respond_reply(call, fail(kStaleScanId));
  auto result = app.scan.result();
  if (!result) return respond_reply(call, fail(kNoScanData));
  respond_reply(call, CommandReply::ok(scan_stats_json(*result)));
}

void get_chunk(const CommandContext& ctx, Call call) {
  auto args = read_tree_query_args(call, "chunkIndex");
  if (!args) return call.reject(args.error());
  auto& app = *ctx.state;
  // "rows": "columns" asks for the short form; anything else gives objects.
  auto rows = ipc::read_arg_opt_string(call, "rows");
  if (!rows) return call.reject(rows.error());
  auto form = *rows == "columns" ? RowForm::columns : RowForm::objects;
  if (app.scan.is_stale(args->scan_id)) return respond_reply(call, fail(kStaleScanId));

  // Rows are written as text straight from the arena.
  std::string reply(ipc::kSuccessDataOpen);
  auto result = app.scan.result();
  bool found = result && append_chunk_envelope(reply, *result, args->index, args->chunk_size, form);
  if (!found) return respond_reply(call, fail(kChunkNotFound));
  reply += kEnvelopeClose;
  call.resolve_text(std::move(reply));
}

void get_children(const CommandContext& ctx, Call call) {
  auto args = read_tree_query_args(call, "nodeIndex");
  if (!args) return call.reject(args.error());
  auto& app = *ctx.state;
  if (app.scan.is_stale(args->scan_id)) return respond_reply(call, fail(kStaleScanId));

  // With "limit" the reply is one sorted page; without, every child in link order.
  auto limit = ipc::read_arg_opt_u64(call, "limit");
  if (!limit) return call.reject(limit.error());
  auto offset = ipc::read_arg_opt_u64(call, "offset");
  if (!offset) return call.reject(offset.error());
  auto sort_by = ipc::read_arg_opt_string(call, "sortBy");
  if (!sort_by) return call.reject(sort_by.error());
  auto sort_asc = ipc::read_arg_opt_string(call, "sortOrder");
  if (!sort_asc) return call.reject(sort_asc.error());
  std::optional<scan::ChildrenPage> page;
  if (*limit) page = scan::ChildrenPage{offset->value_or(0), **limit, sort_by->value_or(""), sort_asc->value_or("desc") != "asc"};

  std::string reply(ipc::kSuccessDataOpen);
  auto result = app.scan.result();
  if (result && page)
    append_children_page(reply, *result, args->index, args->chunk_size, *page);
  else if (result)
    append_children_rows(reply, *result, args->index, args->chunk_size);
  else
    reply += page ? R"({"offset":0,"rows":[],"total":0})" : "[]";
  reply += kEnvelopeClose;
  call.resolve_text(std::move(reply));
}

void search_tree(const CommandContext& ctx, Call call) {
  auto query = ipc::read_arg_string(call, "query");
  if (!query) return call.reject(query.error());
  auto limit = ipc::read_arg_opt_u64(call, "limit");
  if (!limit) return call.reject(limit.error());
  auto scan_id = ipc::read_arg_opt_u64(call, "scanId");
  if (!scan_id) return call.reject(scan_id.error());
  // "ancestors": true is the tree's name filter: each hit names the folders
  // above it, and the list's own cap stands in for the jump search's.
  auto ancestors = ipc::read_arg_opt_json(call, "ancestors");
  if (!ancestors) return call.reject(ancestors.error());
  const bool with_ancestors = *ancestors && **ancestors == true;
  auto& app = *ctx.state;
  // The stale test comes first: a stale call with a blank query still fails.
  if (app.scan.is_stale(*scan_id)) return respond_reply(call, fail(kStaleScanId));

  std::string q = platform::utf8_lower(text::trim_unicode_ws(*query));
  if (q.empty()) return respond_reply(call, CommandReply::ok(json::array()));
  std::uint64_t max_rows = std::min(limit->value_or(scan::kDefaultSearchLimit),
                                    with_ancestors ? scan::kMaxTreeSearchLimit : scan::kMaxSearchLimit);
  auto result = app.scan.result();
  json rows = result ? search_rows(*result, q, max_rows, with_ancestors) : json::array();
  respond_reply(call, CommandReply::ok(std::move(rows)));
}

void request_permissions(const CommandContext&, Call call) {
  auto path = ipc::read_arg_opt_path(call, "path");
  if (!path) return call.reject(path.error());
  respond_reply(call, CommandReply::ok(json{{"permissions", "not_needed"}}));
}

}  // namespace cmds
