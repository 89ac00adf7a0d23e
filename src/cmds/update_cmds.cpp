/*
 * Answers the page's two update calls: one looks up the latest release on the pool's slow lane,
 * the other checks a download address and hands it to an installer thread. A lookup that finds
 * nothing or fails still gets a success reply, with "latest" null, while a refused install gets a
 * failure reply.
 */
#include "cmds/update_cmds.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "engines/update/installer.h"
#include "engines/update/release.h"
#include "cmds/update_record.h"
#include "ipc/args.h"
#include "ipc/async.h"

namespace cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kCheckFailed = "Update check failed: {}";

ipc::CommandReply update_check_reply(const std::optional<std::string>& latest) {
  // Both branches are wrapped as json so the conditional has one type; the key stays present, as
  // null, when no version is known.
  return ipc::CommandReply::ok(json{{"latest", latest ? json(*latest) : json(nullptr)},
                                    {"update_available", update::update_available(latest)},
                                    {"version", core::kVersion}});
}

}  // namespace

void check_for_updates(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(
      *ctx.pool, std::move(call), std::string(kCheckFailed),
      [](ipc::Call& c) {
        auto record = update::fetch_release_record(update::release_addresses());
        ipc::respond_reply(c, update_check_reply(record ? tag_version(*record) : std::nullopt));
      },
      [](ipc::Call& c, const std::string&) { ipc::respond_reply(c, update_check_reply(std::nullopt)); },
      ipc::Lane::slow);
}

void install_update(const cmds::CommandContext& ctx, ipc::Call call) {
  auto url = ipc::read_arg_string(call, "url");
  if (!url) return call.reject(url.error());
  auto at = update::release_addresses();
  // Reads the prefix from `at`, so this must come before `at` is moved into the thread.
  auto target = update::check_install_url(*url, at.download_prefix);
  if (!target) return ipc::respond_reply(call, ipc::CommandReply::fail(target.error()));
  // The exit callback captures the pointer itself, since the `ctx` reference may be gone when it
  // runs.
  ipc::Host* host = ctx.host;
  auto started = update::start_installer_thread(std::move(*target), std::move(at), find_asset,
                                               [host] { host->request_exit(0); });
  if (!started) return ipc::respond_reply(call, ipc::CommandReply::fail(started.error()));
  // Confirms only that the thread started, not that the install succeeded.
  ipc::respond_reply(call, ipc::CommandReply::ok(json{{"started", true}}));
}

}  // namespace cmds
