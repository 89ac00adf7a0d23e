/*
 * Resolves a call's name to its handler through two constant tables: the entries sorted by name
 * length, and an index telling where each length's run begins. Both are computed by the compiler
 * from kUnsorted, so a new command is only added there. dispatch_call goes through route_command
 * to find_command; a match moves the call into its handler, and a miss leaves it with
 * dispatch_call to reject.
 */
#include "app/command_table.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "cmds/app_cmds.h"
#include "cmds/apps_cmds.h"
#include "cmds/browser_cmds.h"
#include "cmds/dups_cmds.h"
#include "cmds/files_cmds.h"
#include "cmds/drives_cmds.h"
#include "cmds/path_ops.h"
#include "cmds/procs_cmds.h"
#include "cmds/scan_cmds.h"
#include "cmds/trash_cmds.h"
#include "cmds/update_cmds.h"

namespace app {
namespace {

// Every application command with its handler.
constexpr std::array<CommandEntry, 74> kUnsorted{{
    // application shell
    {"exit_app", cmds::exit_app},
    {"get_app_data_dir", cmds::get_app_data_dir},
    {"get_app_info", cmds::get_app_info},
    {"get_app_version", cmds::get_app_version},
    {"get_settings_status", cmds::get_settings_status},
    {"get_autostart", cmds::get_autostart},
    {"get_system_locale", cmds::get_system_locale},
    {"get_tray_enabled", cmds::get_tray_enabled},
    {"load_settings", cmds::load_settings},
    {"save_settings", cmds::save_settings},
    {"set_autostart", cmds::set_autostart},
    {"set_locale", cmds::set_locale},
    {"set_tray_enabled", cmds::set_tray_enabled},
    // scan sessions and tree queries
    {"cancel_scan", cmds::cancel_scan},
    {"get_children", cmds::get_children},
    {"get_chunk", cmds::get_chunk},
    {"get_scan_progress", cmds::get_scan_progress},
    {"get_scan_result", cmds::get_scan_result},
    {"get_stats", cmds::get_stats},
    {"release_scan", cmds::release_scan},
    {"request_permissions", cmds::request_permissions},
    {"search_tree", cmds::search_tree},
    {"start_scan", cmds::start_scan},
    // duplicate finder
    {"cancel_dup_scan", cmds::cancel_dup_scan},
    {"find_duplicates", cmds::find_duplicates},
    {"get_dup_result", cmds::get_dup_result},
    {"get_dup_stats", cmds::get_dup_stats},
    {"move_dup_copies", cmds::move_dup_copies},
    // file operations and clean-up
    {"delete_local_snapshot", cmds::delete_local_snapshot},
    {"delete_path", cmds::delete_path},
    {"delete_permanent", cmds::delete_permanent},
    {"empty_trash", cmds::empty_trash},
    {"get_apfs_schedule", cmds::get_apfs_schedule},
    {"get_dir_stats", cmds::get_dir_stats},
    {"get_downloads_dir", cmds::get_downloads_dir},
    {"get_file_stamps", cmds::get_file_stamps},
    {"get_file_preview", cmds::get_file_preview},
    {"get_home_dir", cmds::get_home_dir},
    {"get_icon", cmds::get_icon},
    {"get_trash_path", cmds::get_trash_path},
    {"list_apfs_volumes", cmds::list_apfs_volumes},
    {"list_downloads_candidates", cmds::list_downloads_candidates},
    {"list_trash", cmds::list_trash},
    {"open_explorer", cmds::open_explorer},
    {"open_properties", cmds::open_properties},
    {"open_terminal", cmds::open_terminal},
    {"open_url", cmds::open_url},
    {"pick_directory", cmds::pick_directory},
    {"restore_trash", cmds::restore_trash},
    {"run_apfs_cleanup", cmds::run_apfs_cleanup},
    {"set_apfs_schedule", cmds::set_apfs_schedule},
    {"trash_listed_file", cmds::trash_listed_file},
    // installed applications, processes and self-update
    {"check_admin_needed", cmds::check_admin_needed},
    {"check_app_updates", cmds::check_app_updates},
    {"check_for_updates", cmds::check_for_updates},
    {"get_app_icon", cmds::get_app_icon},
    {"get_memory_info", cmds::get_memory_info},
    {"get_process_memory", cmds::get_process_memory},
    {"install_update", cmds::install_update},
    {"is_sandboxed", cmds::is_sandboxed},
    {"kill_process", cmds::kill_process},
    {"list_installed_apps", cmds::list_installed_apps},
    {"list_processes", cmds::list_processes},
    {"optimize_memory", cmds::optimize_memory},
    {"restart_as_admin", cmds::restart_as_admin},
    {"run_app_update", cmds::run_app_update},
    {"uninstall_app", cmds::uninstall_app},
    // drives and drive health
    {"get_smart_status", cmds::get_smart_status},
    {"get_volume_stats", cmds::get_volume_stats},
    {"list_disks", cmds::list_disks},
    {"list_drives", cmds::list_drives},
    // browser data cleaner
    {"clean_browser", cmds::clean_browser},
    {"get_browser_icon", cmds::get_browser_icon},
    {"list_browser_data", cmds::list_browser_data},
}};

// Must be at least the length of the longest name above, now the 25 characters of
// "list_downloads_candidates". A longer name would still show in command_table(), but find_command
// would turn it away before looking.
constexpr std::size_t kMaxNameLength = 25;

// The table ordered by name length, so one length picks a short run of names.
constexpr auto kByLength = [] {
  // kUnsorted is constant, so a copy is sorted. The grouping by subject there has no effect on
  // lookup.
  auto table = kUnsorted;
  std::sort(table.begin(), table.end(), [](const CommandEntry& a, const CommandEntry& b) {
    // Equal lengths fall back to the name itself, because std::sort keeps no order among equals.
    // The table therefore begins exit_app, get_icon, open_url (8 characters each), then get_chunk,
    // get_stats (9).
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  return table;
}();

// For each length, the first index in kByLength whose name is at least that long.
constexpr auto kRunStart = [] {
  // Lengths 0 to 25 take 26 slots; one more, for length 26, closes the run of the longest names,
  // so find_command can read the slot after any accepted length.
  std::array<std::size_t, kMaxNameLength + 2> start{};
  for (std::size_t len = 0; len <= kMaxNameLength + 1; ++len) {
    // Counting from zero again for each length costs nothing at run time, as this runs in the
    // compiler. No name is shorter than 8, so slots 0 to 8 hold 0; slot 9 holds 3, slot 10 holds
    // 5, and slot 26 holds the table size, 74.
    std::size_t i = 0;
    while (i < kByLength.size() && kByLength[i].name.size() < len) ++i;
    start[len] = i;
  }
  return start;
}();

}  // namespace

std::span<const CommandEntry> command_table() { return kByLength; }

// Compares only names of the same length: "get_icon" has 8 characters, so indices 0 to 2 are tried
// and it matches at 1. A length that no entry has, zero included, gives an empty run and null. The
// check on the maximum comes first because a longer name would index past the end of kRunStart.
CommandFn find_command(std::string_view name) {
  if (name.size() > kMaxNameLength) return nullptr;
  for (std::size_t i = kRunStart[name.size()]; i < kRunStart[name.size() + 1]; ++i)
    if (kByLength[i].name == name) return kByLength[i].fn;
  return nullptr;
}

// An entry with a null handler counts as no match, the same as an unknown name. The call is moved
// from only after a handler is found, so on false the caller still owns it whole and must answer
// it; on true it must not touch it again.
bool route_command(const cmds::CommandContext& ctx, ipc::Call& call) {
  CommandFn fn = find_command(call.name());
  if (!fn) return false;
  fn(ctx, std::move(call));
  return true;
}

// Reading the name and rejecting after route_command is sound only because false means the call
// was not moved.
void dispatch_call(const cmds::CommandContext& ctx, ipc::Call call) {
  if (!route_command(ctx, call)) call.reject(fmt::format("Command {} not found", call.name()));
}

// The cmds:: qualifier matters: without it this function would call itself.
void start_launch_scan(const cmds::CommandContext& ctx, const std::string& path) { cmds::start_launch_scan(ctx, path); }

}  // namespace app
