/*
 * Answers the page's requests about installed applications: listing them, removing one, checking
 * for and applying winget updates, and drawing icons. The commands with real work move the Call
 * into a job on the blocking pool, and that job both runs the engine and answers, so the outer
 * function must not touch the call after the move. A malformed argument ends in reject and an
 * engine failure in a fail envelope, except in the two update commands, which report it inside a
 * successful reply. The three commands about sandboxing and elevation answer a fixed result on the
 * calling thread.
 */
#include "cmds/apps_cmds.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "engines/apps/app_icon.h"
#include "engines/apps/app_list.h"
#include "engines/fileops/icons.h"
#include "engines/apps/uninstall.h"
#include "engines/apps/winget.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "ipc/reply.h"

namespace cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kAppListFailed = "Failed to list apps: {}";
constexpr std::string_view kUninstallFailed = "Uninstall failed: {}";
constexpr std::string_view kCheckFailed = "Update check failed: {}";
constexpr std::string_view kUpdateFailed = "Update failed: {}";
constexpr std::string_view kNoElevation = "Admin elevation is not available in the Store build";
constexpr std::string_view kInvalidPackageId = "Refusing invalid package id";

// One row as JSON text, keys in byte order as every JSON object of a reply;
// written straight out, since a list of a thousand packages is built often.
void append_app_row(std::string& out, const apps::InstalledApp& app) {
  // The key comes as a ready JSON fragment with its comma, quotes and colon and is copied as it
  // stands; just the value goes through the JSON string writer. A new key must be spelled the same
  // way.
  auto text = [&](std::string_view key, std::string_view value) {
    out += key;
    ipc::append_json_string(out, value);
  };
  // The first member is written unconditionally and carries the opening brace, while each later
  // key brings its own leading comma. That lets the optional members below drop out without
  // leaving a stray comma.
  out += R"({"estimated_size_kb":)";
  ipc::append_json_uint(out, app.estimated_size_kb);
  text(R"(,"icon_path":)", app.icon_path);
  text(R"(,"install_date":)", app.install_date);
  text(R"(,"install_location":)", app.install_location);
  out += R"(,"install_size":)";
  ipc::append_json_uint(out, app.install_size);
  // Present only when true, so the page must take a missing member as false. Its place after
  // install_size and before name keeps the byte order of the keys.
  if (app.is_store_app) out += R"(,"is_store_app":true)";
  text(R"(,"name":)", app.name);
  text(R"(,"publisher":)", app.publisher);
  text(R"(,"quiet_uninstall":)", app.quiet_uninstall);
  // The counterpart of is_store_app: a row has one of the two members, never both. A Store row
  // goes from quiet_uninstall straight to uninstall_string.
  if (!app.is_store_app) text(R"(,"registry_key":)", app.registry_key);
  text(R"(,"uninstall_string":)", app.uninstall_string);
  text(R"(,"version":)", app.version);
  out += '}';
}

// The arguments in the order the page's contract reads them; the three
// optional texts are checked for their kind and then not used.
std::expected<apps::UninstallRequest, std::string> uninstall_args(const ipc::Call& call) {
  // Stops at the first argument that does not read, so its error is the one reported.
  // uninstallString and quietUninstall are required but, like the optional texts, are not copied
  // into the request: the engine gets the name, the registry key and the two flags, and no command
  // line from the page.
  apps::UninstallRequest req;
  auto name = ipc::read_arg_string(call, "name");
  if (!name) return std::unexpected(name.error());
  auto uninstall_string = ipc::read_arg_string(call, "uninstallString");
  if (!uninstall_string) return std::unexpected(uninstall_string.error());
  auto quiet = ipc::read_arg_string(call, "quietUninstall");
  if (!quiet) return std::unexpected(quiet.error());
  auto store = ipc::read_arg_bool(call, "isStoreApp");
  if (!store) return std::unexpected(store.error());
  auto key = ipc::read_arg_string(call, "registryKey");
  if (!key) return std::unexpected(key.error());
  auto admin = ipc::read_arg_bool(call, "runAsAdmin");
  if (!admin) return std::unexpected(admin.error());
  for (auto ignored : {"installLocation", "packageId", "packageSource"}) {
    auto value = ipc::read_arg_opt_string(call, ignored);
    if (!value) return std::unexpected(value.error());
  }
  req.name = std::move(*name);
  req.registry_key = std::move(*key);
  req.is_store_app = *store;
  req.run_as_admin = *admin;
  return req;
}

}  // namespace

void list_installed_apps(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kAppListFailed), [](ipc::Call& c) {
    auto listed = apps::list_installed_apps();
    // The lister hands its error back as a value, so the same format given to run_async is filled
    // in here by hand.
    if (!listed) {
      spdlog::warn("list_installed_apps: could not read {}", listed.error());
      return ipc::respond_reply(c, ipc::CommandReply::fail(fmt::format(fmt::runtime(kAppListFailed), listed.error())));
    }
    const auto& list = *listed;
    // The reply starts from the envelope's opening text and is finished by the "]}" below, where
    // the bracket ends the rows and the brace ends the envelope. The two ends must change
    // together.
    std::string reply(ipc::kSuccessDataOpen);
    // 256 bytes a row is an estimate that saves regrowing the string: 1000 rows reserve about
    // 256,000 bytes. Longer rows still fit, since the string grows as needed.
    reply.reserve(reply.size() + list.size() * 256);
    reply += '[';
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (i) reply += ',';
      append_app_row(reply, list[i]);
    }
    reply += "]}";
    // The text is already a whole envelope, so it is sent as it is and not wrapped in a
    // CommandReply.
    c.resolve_text(std::move(reply));
  });
}

void uninstall_app(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kUninstallFailed), [](ipc::Call& c) {
    // Read inside the job, so a bad argument is rejected from the pool, before the engine is
    // called.
    auto req = uninstall_args(c);
    if (!req) return c.reject(req.error());
    auto result = apps::uninstall_app(*req, apps::UninstallEnv{});
    if (!result) return ipc::respond_reply(c, ipc::CommandReply::fail(result.error()));
    ipc::respond_reply(c, ipc::CommandReply::ok(json{{"success", true}}));
  }, {}, ipc::Lane::slow);
}

void check_app_updates(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kCheckFailed), [](ipc::Call& c) {
    auto check = apps::winget_list_upgrades(platform::run_process);
    json updates = json::array();
    for (const auto& u : check.updates)
      updates.push_back({{"available", u.available}, {"id", u.id}, {"name", u.name}, {"source", u.source},
                         {"version", u.version}});
    json data = {{"supported", check.supported}, {"updates", std::move(updates)}};
    // The envelope is a success even when the check failed, so the page has to look for "error"
    // itself. The member is absent when there was none, and rows that were found are sent beside
    // it.
    if (check.error) data["error"] = *check.error;
    ipc::respond_reply(c, ipc::CommandReply::ok(std::move(data)));
  }, {}, ipc::Lane::slow);
}

void run_app_update(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kUpdateFailed), [](ipc::Call& c) {
    auto id = ipc::read_arg_string(c, "id");
    if (!id) return c.reject(id.error());
    auto source = ipc::read_arg_string(c, "source");
    if (!source) return c.reject(source.error());
    // Both texts come from the page and go on to winget, so they are checked before the call. A
    // refusal has the same shape as an upgrade that failed, a successful envelope with "success"
    // false and an "error", so the page can handle both alike.
    if (!apps::valid_update_target(*id, *source))
      return ipc::respond_reply(c, ipc::CommandReply::ok(json{{"error", kInvalidPackageId}, {"success", false}}));
    auto r = apps::winget_upgrade(platform::run_process, *id, *source);
    // "success" is always there; output, code and error are added only when the run gave them, so
    // the page must not count on them.
    json data = {{"success", r.success}};
    if (r.output) data["output"] = *r.output;
    if (r.code) data["code"] = *r.code;
    if (r.error) data["error"] = *r.error;
    ipc::respond_reply(c, ipc::CommandReply::ok(std::move(data)));
  }, {}, ipc::Lane::slow);
}

void is_sandboxed(const cmds::CommandContext&, ipc::Call call) {
  ipc::respond_reply(call, ipc::CommandReply::ok(json{{"sandboxed", false}}));
}

void restart_as_admin(const cmds::CommandContext&, ipc::Call call) {
  // Read for the check alone: a bad deviceId is rejected, and a good one still gets the fixed
  // refusal.
  auto device = ipc::read_arg_string(call, "deviceId");
  if (!device) return call.reject(device.error());
  ipc::respond_reply(call, ipc::CommandReply::fail(std::string(kNoElevation)));
}

void check_admin_needed(const cmds::CommandContext&, ipc::Call call) {
  auto path = ipc::read_arg_path(call, "path");
  if (!path) return call.reject(path.error());
  ipc::respond_reply(call, ipc::CommandReply::ok(false));
}

// The reference comes from the page: it is drawn as an icon (a theme name
// through the icon theme, a path as the image file it is, in the picture
// decoder) and used for nothing else. The empty text when there is no icon;
// a failure that says why when it could not be drawn now, so the page asks
// again. Decodes: on the pool.
void get_app_icon(const cmds::CommandContext& ctx, ipc::Call call) {
  // Read before the call is moved into the job, which then owns its own copy of the reference.
  auto reference = ipc::read_arg_path(call, "path");
  if (!reference) return call.reject(reference.error());
  // Shared by three endings: the reference leads to no icon, the drawing finds none, or the job
  // itself fails. The last goes through the failure handler, which is why the format given to
  // run_async is empty.
  auto none = [](ipc::Call& c) { ipc::respond_reply(c, ipc::CommandReply::ok(std::string())); };
  ipc::run_async(
      *ctx.pool, std::move(call), std::string(),
      [reference = std::move(*reference), none](ipc::Call& c) {
        const std::string icon = apps::icon_reference_path(reference);
        if (icon.empty()) return none(c);
        auto url = fileops::named_icon_url(icon);
        if (url) return ipc::respond_reply(c, ipc::CommandReply::ok(std::move(*url)));
        // Here `none` is an error value meaning that there is no icon, which is a final answer.
        // The other values mean it could not be drawn now and become a failure.
        if (url.error() == platform::IconMiss::none) return none(c);
        ipc::respond_reply(c, ipc::CommandReply::fail(std::string(fileops::icon_miss_text(url.error()))));
      },
      [none](ipc::Call& c, const std::string&) { none(c); });
}

}  // namespace cmds
