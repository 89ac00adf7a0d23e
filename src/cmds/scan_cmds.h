// The scan commands: start, follow, cancel and release a scan, and read the
// tree of the last finished one. All are synchronous and run where the
// router runs them; start_scan hands the scan itself to the threads "scan"
// and "scan-worker" and answers at once.
//
// Failure texts: "Scan already running", "Failed to start scan thread",
// "Scan id is stale", "No scan result", "No scan data", "Chunk not found";
// for a start path that cannot be scanned, the texts of
// guard::validate_user_path and "Path is not a folder". Rows are written
// from memory and cannot fail to serialise.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ipc/call.h"
#include "cmds/context.h"
#include "ipc/host.h"
#include "sessions/scan_session.h"

namespace cmds {

inline constexpr std::string_view kStaleScanId = "Scan id is stale";
inline constexpr std::string_view kProgressEvent = "scan:progress";
inline constexpr std::string_view kCompleteEvent = "scan:complete";

// The scan session's listener for the page: "scan:progress" and
// "scan:complete" through `host` (a failed send is dropped), and the result
// JSON of get_scan_result written on the scan thread.
std::shared_ptr<sessions::ScanListener> scan_listener(ipc::Host* host);

void start_scan(const cmds::CommandContext& ctx, ipc::Call call);

// Starts the scan of the folder given on the command line at once, with the
// options the page will ask for (its stored settings), so that it runs while
// the window and the page load. The page's first start_scan takes it over
// when it asks for the same folder with the same options; otherwise that
// start stops it and begins its own. Returns at once; nothing when a scan
// already runs.
void start_launch_scan(const cmds::CommandContext& ctx, const std::string& path);
void cancel_scan(const cmds::CommandContext& ctx, ipc::Call call);
void release_scan(const cmds::CommandContext& ctx, ipc::Call call);
void get_scan_result(const cmds::CommandContext& ctx, ipc::Call call);
void get_stats(const cmds::CommandContext& ctx, ipc::Call call);
void get_chunk(const cmds::CommandContext& ctx, ipc::Call call);
void get_children(const cmds::CommandContext& ctx, ipc::Call call);
void search_tree(const cmds::CommandContext& ctx, ipc::Call call);
void get_scan_progress(const cmds::CommandContext& ctx, ipc::Call call);
void request_permissions(const cmds::CommandContext& ctx, ipc::Call call);

}  // namespace cmds
