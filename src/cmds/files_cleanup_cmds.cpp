// The asynchronous listing commands of the file tools and the storage
// commands of another platform.
#include "cmds/files_cmds.h"

#include "cmds/app_cmds.h"

#include "engines/fileops/dir_stats.h"
#include "engines/fileops/downloads.h"
#include "engines/acts/entries.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "platform/clock.h"
#include "core/size_text.h"
#include "sessions/app_state.h"
#include "sessions/settings_store.h"

namespace cmds {

using ipc::Call;
using ipc::CommandReply;
using nlohmann::json;

namespace {

// Texts with braces go to run_async or its settings variant for a job that fails; the braces take
// the reason.
constexpr std::string_view kStatsFailed = "Stats failed: {}";
constexpr std::string_view kCleanupScanFailed = "Cleanup scan failed: {}";
constexpr std::string_view kApfsScanFailed = "APFS scan failed: {}";
constexpr std::string_view kSnapshotDeleteFailed = "Snapshot delete failed: {}";
constexpr std::string_view kApfsCleanupOnlyMac = "APFS cleanup is only available on macOS";
constexpr std::string_view kApfsOnlyMac = "APFS & Purgeable is only available on macOS";
// The reading and the writing command share this settings key; changing it would leave schedules
// already saved unread.
constexpr std::string_view kScheduleKey = "apfs_schedule";
constexpr std::string_view kStampsFailed = "Reading files failed: {}";
constexpr std::string_view kBadStamp = "Invalid file stamp";
// Why a listed file was left where it is.
constexpr std::string_view kListedGone = "gone";        // nothing has its name any more
constexpr std::string_view kListedChanged = "changed";  // another file has its name, or it was written since

// The stamp travels with the row so that the page can send it back to trash_listed_file, which
// compares the file with what was listed here.
json candidate_json(const fileops::DownloadCandidate& row) {
  return json{{"age_days", row.age_days}, {"is_large", row.is_large},
              {"is_old", row.is_old},     {"is_temp", row.is_temp},
              {"name", row.name},         {"path", row.path},
              {"size", row.size},         {"size_human", core::format_size_human(row.size)},
              {"stamp", entries::stamp_text(row.stamp)}};
}

// A file left in place is an ok reply with moved false and a reason, which keeps it apart from a
// move that was tried and failed.
CommandReply skipped(std::string_view why) { return CommandReply::ok(json{{"moved", false}, {"skipped", why}}); }

// The file at `path` to the Trash, only while it is still the file listed
// (entries::trash_listed).
CommandReply move_listed(const std::string& path, const platform::FileStamp& listed, const json& saved) {
  // Three kinds of outcome follow: an error becomes a failed reply, gone or changed becomes a
  // skip, and none means the file was moved.
  auto done = entries::trash_listed(path, listed, entries::guards_of(settings::protected_folders(saved)));
  if (!done) return CommandReply::fail(done.error());
  switch (*done) {
    case entries::Left::gone: return skipped(kListedGone);
    case entries::Left::changed: return skipped(kListedChanged);
    case entries::Left::none: break;
  }
  return CommandReply::ok(json{{"moved", true}, {"skipped", nullptr}});
}

// Stands in for a schedule that was never saved; it is only sent to the page, not written to the
// settings.
json default_schedule() {
  return json{{"enabled", false}, {"frequency", "daily"}, {"last_run", nullptr}, {"retention_days", 7}};
}

}  // namespace

void get_dir_stats(const CommandContext& ctx, Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kStatsFailed), [](Call& c) {
    // Read within the job, unlike in commands that check their arguments first, so even a bad path
    // is rejected from the pool.
    auto path = ipc::read_arg_path(c, "path");
    if (!path) return c.reject(path.error());
    auto stats = fileops::dir_stats(*path);
    if (!stats) return respond_reply(c, CommandReply::fail(stats.error()));
    // The errors and truncated fields go out with an ok reply: the totals may be partial, and the
    // page has to look at these two to know it.
    respond_reply(c, CommandReply::ok(json{{"dirs", stats->dirs},
                                           {"errors", stats->errors},
                                           {"files", stats->files},
                                           {"path", *path},
                                           {"total_bytes", stats->total_bytes},
                                           {"truncated", stats->truncated}}));
  });
}

void list_downloads_candidates(const CommandContext& ctx, Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kCleanupScanFailed), [](Call& c) {
    auto folder = fileops::downloads_folder();
    if (!folder) return respond_reply(c, CommandReply::fail(folder.error()));
    // The time is read once and passed in, so the ages of all files in one listing are counted
    // from the same moment.
    auto listing = fileops::list_download_candidates(*folder, platform::unix_seconds_now());
    if (!listing) return respond_reply(c, CommandReply::fail(listing.error()));
    // Made an array from the start, so a folder without candidates gives [] and not null.
    json files = json::array();
    for (const auto& row : listing->files) files.push_back(candidate_json(row));
    respond_reply(c, CommandReply::ok(json{{"files", std::move(files)}, {"path", listing->path}}));
  });
}

// A missing or mistyped argument is rejected, while a stamp that is text but cannot be parsed is a
// failed reply. Both are settled before the file is touched. The saved settings supply the
// protected folders that move_listed turns into guards.
void trash_listed_file(const CommandContext& ctx, Call call) {
  run_async_with_settings(ctx, std::move(call), std::string(entries::kTrashMoveFailed),
                          [](Call& c, const std::shared_ptr<const json>& saved) {
    auto path = ipc::read_arg_path(c, "path");
    if (!path) return c.reject(path.error());
    auto text = ipc::read_arg_string(c, "stamp");
    if (!text) return c.reject(text.error());
    auto listed = entries::parse_stamp(*text);
    if (!listed) return respond_reply(c, CommandReply::fail(std::string(kBadStamp)));
    respond_reply(c, move_listed(*path, *listed, *saved));
  });
}

void get_file_stamps(const CommandContext& ctx, Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kStampsFailed), [](Call& c) {
    auto paths = ipc::read_arg_path_list(c, "paths");
    if (!paths) return c.reject(paths.error());
    json rows = json::array();
    // One entry per path, in the order sent, because the page can match them only by position. If
    // the second of three paths gives no stamp, the answer is a row, null, a row; leaving the null
    // out would shift the third row onto the second path.
    for (const auto& path : *paths) {
      auto stamp = entries::held_file_stamp(path);
      rows.push_back(stamp ? json{{"mtime", stamp->mtime}, {"size", stamp->size}, {"stamp", entries::stamp_text(*stamp)}}
                           : json(nullptr));
    }
    respond_reply(c, CommandReply::ok(std::move(rows)));
  });
}

// Answers at once on the calling thread and reads no argument, as the reply is the same for any
// request.
void run_apfs_cleanup(const CommandContext&, Call call) {
  respond_reply(call, CommandReply::fail(std::string(kApfsCleanupOnlyMac)));
}

// The fixed answer still goes through the pool, so the reply arrives asynchronously, as it would
// from a real scan.
void list_apfs_volumes(const CommandContext& ctx, Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kApfsScanFailed),
                 [](Call& c) { respond_reply(c, CommandReply::fail(std::string(kApfsOnlyMac))); });
}

void delete_local_snapshot(const CommandContext& ctx, Call call) {
  // A bad volume argument is rejected before a job is queued. With a valid one the reply is the
  // macOS-only failure, whichever volume was named.
  auto volume = ipc::read_arg_string(call, "volume");
  if (!volume) return call.reject(volume.error());
  ipc::run_async(*ctx.pool, std::move(call), std::string(kSnapshotDeleteFailed),
                 [](Call& c) { respond_reply(c, CommandReply::fail(std::string(kApfsOnlyMac))); });
}

void get_apfs_schedule(const CommandContext& ctx, Call call) {
  answer_settings_read(ctx, std::move(call), [](Call& c, const json& value) {
    // Settings that are not an object, or that lack the key, fall through to the default. A stored
    // schedule is returned as it is, without filling in absent fields, so the default's keys are
    // not guaranteed to be there.
    if (value.is_object()) {
      auto it = value.find(kScheduleKey);
      if (it != value.end()) return respond_reply(c, CommandReply::ok(*it));
    }
    respond_reply(c, CommandReply::ok(default_schedule()));
  });
}

// The schedule is stored as received. A save that fails is reported, so
// the page does not show a schedule that was never kept.
void set_apfs_schedule(const CommandContext& ctx, Call call) {
  // Must be read before the call is moved into the settings write.
  auto schedule = ipc::read_arg_json(call, "schedule");
  if (!schedule) return call.reject(schedule.error());
  // The double braces build an object with the single pair of key and schedule, so only this key
  // is handed to the write. The reply is left to answer_settings_write, which now owns the call.
  answer_settings_write(ctx, std::move(call), json{{kScheduleKey, std::move(*schedule)}});
}

}  // namespace cmds
