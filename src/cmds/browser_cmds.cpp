/*
 * Lists the data browsers keep, clears cookies or cache for one of them, and finds a browser's
 * icon, each in a pool job that also answers the call. Listing and cleaning look up the browsers'
 * places anew on each call, so nothing found by a scan is carried over to a clean. The icon
 * command gives the engine a folder under the application data and a drawing callback, and uses
 * what the callback noted to tell a missing icon from one that could not be drawn now.
 */
#include "cmds/browser_cmds.h"

#include <nlohmann/json.hpp>

#include "core/app_info.h"
#include "engines/browser/browser_data.h"
#include "engines/browser/browser_icon.h"
#include "engines/browser/desktop_entry.h"
#include "engines/fileops/icons.h"
#include "engines/acts/entries.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "ipc/reply.h"
#include "platform/browser_fs.h"

namespace cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kScanFailed = "Browser scan failed: {}";
constexpr std::string_view kCleanFailed = "Clean failed: {}";
constexpr std::string_view kIconFolder = "browser-icons";

json browser_row(const browser::BrowserData& b) {
  // Each inner pair starts with a string, which makes the JSON library build an object and not an
  // array. "exe" is null when the program is not known, so the page finds the key in every row.
  return {{"cache_paths", b.cache_paths}, {"cache_size", b.cache_size},
          {"cookie_paths", b.cookie_paths}, {"cookie_size", b.cookie_size},
          {"exe", b.exe ? json(*b.exe) : json(nullptr)}, {"kind", b.kind},
          {"name", b.name}, {"profile_names", b.profile_names}, {"profiles", b.profiles}, {"running", b.running},
          {"total_size", b.total_size}};
}

// The arguments in the order the page's contract reads them.
std::expected<browser::CleanRequest, std::string> clean_args(const ipc::Call& call) {
  auto name = ipc::read_arg_string(call, "name");
  if (!name) return std::unexpected(name.error());
  auto cookies = ipc::read_arg_bool(call, "cookies");
  if (!cookies) return std::unexpected(cookies.error());
  auto cache = ipc::read_arg_bool(call, "cache");
  if (!cache) return std::unexpected(cache.error());
  auto profile = ipc::read_arg_opt_string(call, "profile");
  if (!profile) return std::unexpected(profile.error());
  // The fields are filled by position. The two flags are both bool, so swapping them would still
  // compile and would clear cookies when the cache was asked for.
  return browser::CleanRequest{std::move(*name), *cookies, *cache, std::move(*profile)};
}

// The icon of the desktop entry that starts the program, else the
// program file's own icon. When neither could be drawn now (the decoders
// busy, or none could start), `miss` says why.
std::optional<std::string> draw_browser_icon(const std::string& exe, platform::IconMiss& miss) {
  // Turns a result into an optional and notes why it failed. A plain `none` does not overwrite
  // `miss`: if the entry's icon met a busy decoder and the program file has no icon, the busy
  // reason survives. `miss` can also stay set when the second try succeeds, so it means something
  // only when no icon came back.
  auto keep = [&](const fileops::IconUrl& url) {
    if (!url && url.error() != platform::IconMiss::none) miss = url.error();
    return url ? std::optional(*url) : std::nullopt;
  };
  if (auto name = browser::desktop_icon_for(exe, platform::desktop_entry_dirs()))
    if (auto url = keep(fileops::named_icon_url(*name))) return url;
  return keep(fileops::file_icon_url(exe));
}

}  // namespace

void list_browser_data(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kScanFailed), [](ipc::Call& c) {
    json rows = json::array();
    // When no places can be worked out the rows stay empty, and the page gets a successful empty
    // list.
    if (auto places = browser::current_places())
      for (const auto& b : browser::scan_browser_data(*places)) rows.push_back(browser_row(b));
    ipc::respond_reply(c, ipc::CommandReply::ok(std::move(rows)));
  });
}

void clean_browser(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kCleanFailed), [](ipc::Call& c) {
    auto req = clean_args(c);
    if (!req) return c.reject(req.error());
    // The places are passed on even when there are none, so that case is left to the engine,
    // unlike in the listing. The engine is also handed the function that does the removing.
    auto freed = browser::clean_browser_data(*req, browser::current_places(), entries::remove_below);
    if (!freed) return ipc::respond_reply(c, ipc::CommandReply::fail(freed.error()));
    ipc::respond_reply(c, ipc::CommandReply::ok(json{{"freed", *freed}, {"name", req->name}}));
  });
}

// Reads files a desktop entry names and decodes images: on the pool.
void get_browser_icon(const cmds::CommandContext& ctx, ipc::Call call) {
  auto exe = ipc::read_arg_path(call, "exe");
  if (!exe) return call.reject(exe.error());
  // Used when no icon was found and when the job itself fails, so both give the page the same
  // text.
  auto failed = [](ipc::Call& c) { ipc::respond_reply(c, ipc::CommandReply::fail(std::string(browser::kIconFailed))); };
  ipc::run_async(
      *ctx.pool, std::move(call), std::string(browser::kIconFailed),
      [exe = std::move(*exe), failed](ipc::Call& c) {
        auto miss = platform::IconMiss::none;
        // Holds `miss` by reference, which works because the callback is used within this job; it
        // must not be kept beyond it. If the engine never calls it, `miss` stays `none` and a
        // missing icon gets the general failure below.
        auto draw = [&miss](const std::string& program) { return draw_browser_icon(program, miss); };
        auto icon = browser::browser_icon(exe, core::app_data_dir() / kIconFolder, draw);
        if (icon) return ipc::respond_reply(c, ipc::CommandReply::ok(std::move(*icon)));
        // A decoder that could not draw it now says so, not that the program has no icon.
        if (miss != platform::IconMiss::none)
          return ipc::respond_reply(c, ipc::CommandReply::fail(std::string(fileops::icon_miss_text(miss))));
        failed(c);
      },
      [failed](ipc::Call& c, const std::string&) { failed(c); });
}

}  // namespace cmds
