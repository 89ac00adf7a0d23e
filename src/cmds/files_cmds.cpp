#include "cmds/files_cmds.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "cmds/app_cmds.h"
#include "engines/fileops/icons.h"
#include "engines/fileops/open_rules.h"
#include "engines/fileops/preview.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "core/path_guard.h"
#include "platform/dir_reader.h"
#include "platform/file_identity.h"
#include "platform/file_manager.h"
#include "platform/process.h"
#include "sessions/app_state.h"
#include "sessions/settings_store.h"

namespace cmds {

using ipc::Call;
using ipc::CommandReply;
using nlohmann::json;

namespace {

constexpr std::string_view kOpenFailed = "Open failed: {}";
constexpr std::string_view kIconFailed = "Icon failed: {}";
constexpr std::string_view kPreviewFailed = "Preview failed: {}";

// The path with every link and relative part resolved; the path unchanged
// when that fails.
std::string canonical_or_same(const std::string& path) {
  auto real = platform::real_path(path);
  return real ? real->string() : path;
}

std::string open_failed(std::string_view reason) { return fmt::format(fmt::runtime(kOpenFailed), reason); }

// The arguments read on the first thread; the path checked and resolved and
// the desktop called on the pool, as each may wait on a disk.
// Nothing that opened is a failure with its reason, never a success.
void open_in_file_manager(const CommandContext& ctx, Call call,
                          std::expected<void, std::string> (*show)(const std::string&)) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  ipc::run_async(*ctx.pool, std::move(call), std::string(kOpenFailed), [show, path = std::move(*path)](Call& c) {
    auto valid = guard::validate_user_path(path);
    if (!valid) return respond_reply(c, CommandReply::fail(valid.error()));
    auto shown = show(canonical_or_same(*valid));
    respond_reply(c, shown ? CommandReply::ok() : CommandReply::fail(open_failed(shown.error())));
  });
}

// A folder is its own terminal folder; a file (or an entry whose metadata
// cannot be read) gives its parent.
std::string terminal_folder(const std::string& path) {
  platform::PathInfo info;
  if (platform::stat_path(path, true, info) == 0 && info.kind == platform::EntryKind::directory) return path;
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? path : parent.string();
}

std::string terminal_choice(const json& settings) {
  if (!settings.is_object()) return {};
  auto it = settings.find(fileops::kTerminalChoiceKey);
  return it != settings.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void open_explorer(const CommandContext& ctx, Call call) {
  open_in_file_manager(ctx, std::move(call), platform::reveal_item);
}

void open_properties(const CommandContext& ctx, Call call) {
  open_in_file_manager(ctx, std::move(call), platform::show_item_properties);
}

// The folder's metadata and the start of a program may each wait on a disk
// or another process: on the pool, never on the window's thread. The
// settings are the session's, with every save sent before this call.
void open_terminal(const CommandContext& ctx, Call call) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  run_async_with_settings(
      ctx, std::move(call), std::string(kOpenFailed),
      [path = std::move(*path)](Call& c, const std::shared_ptr<const json>& saved) {
        const json& settings = *saved;
        auto valid = guard::validate_user_path(path);
        if (!valid) return respond_reply(c, CommandReply::fail(valid.error()));
        std::string folder = canonical_or_same(terminal_folder(*valid));
        if (fileops::unsafe_for_cmd(folder))
          return respond_reply(c, CommandReply::fail(std::string(fileops::kUnsafeForCmd)));
        auto launch = fileops::terminal_launch(terminal_choice(settings), folder);
        auto started = platform::launch_detached(launch.program, launch.args, launch.working_dir);
        if (started) return respond_reply(c, CommandReply::ok());
        std::string reason = started.error() == ENOENT ? "no terminal program " + launch.program + " is installed"
                                                       : launch.program + ": " + std::strerror(started.error());
        respond_reply(c, CommandReply::fail(open_failed(reason)));
      });
}

void open_url(const CommandContext& ctx, Call call) {
  auto url = ipc::read_arg_string(call, "url");
  if (!url) return call.reject(url.error());
  auto allowed = fileops::allowed_url(*url);
  if (!allowed) return respond_reply(call, CommandReply::fail(std::string(fileops::kBlockedUrlScheme)));
  // Nothing started is a failure the page shows, never a success.
  ipc::run_async(*ctx.pool, std::move(call), std::string(kOpenFailed), [address = std::move(*allowed)](Call& c) {
    if (platform::open_default_uri(address)) return respond_reply(c, CommandReply::ok());
    respond_reply(c, CommandReply::fail(fmt::format(fmt::runtime(fileops::kNoProgramToOpen), address)));
  });
}

void pick_directory(const CommandContext& ctx, Call call) {
  auto picked = ctx.host->pick_directory();
  if (!picked) return respond_reply(call, CommandReply::fail(picked.error()));
  respond_reply(call, CommandReply::ok(*picked));
}

// The theme's files are read on the pool: a held or slow read (a theme on a
// network home) must not stop the window while the rows ask for icons.
void get_icon(const CommandContext& ctx, Call call) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  auto is_dir = ipc::read_arg_bool(call, "isDir");
  if (!is_dir) return call.reject(is_dir.error());
  ipc::run_async(*ctx.pool, std::move(call), std::string(kIconFailed), [path = std::move(*path), is_dir = *is_dir](Call& c) {
    // An icon that could not be drawn now is no answer for its type: the
    // page keeps its stand-in for now and asks again.
    auto icon = fileops::type_icon_base64(path, is_dir);
    if (!icon) return respond_reply(c, CommandReply::fail(icon.error()));
    respond_reply(c, CommandReply::ok(std::move(*icon)));
  });
}

// A picture of up to the preview's limit is read and encoded on the pool.
void get_file_preview(const CommandContext& ctx, Call call) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  ipc::run_async(*ctx.pool, std::move(call), std::string(kPreviewFailed), [path = std::move(*path)](Call& c) {
    auto preview = fileops::file_preview(path);
    if (!preview) return respond_reply(c, CommandReply::fail(preview.error()));
    respond_reply(c, CommandReply::ok(json{{"base64", std::move(preview->base64)}, {"mime", std::move(preview->mime)}}));
  });
}

}  // namespace cmds
