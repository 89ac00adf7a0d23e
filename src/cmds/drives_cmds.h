// Drives and drive health: the volume list (drive menu and start page), the
// physical disk list and the drive-health record. list_drives and get_volume_stats run on the
// calling thread; list_disks and get_smart_status on the blocking pool.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "engines/drives/health.h"
#include "ipc/call.h"
#include "cmds/context.h"

namespace cmds {

inline constexpr std::string_view kSmartUnavailable =
    "S.M.A.R.T. data not available (need admin rights to open the physical drive)";

void list_drives(const cmds::CommandContext& ctx, ipc::Call call);
void get_volume_stats(const cmds::CommandContext& ctx, ipc::Call call);
void list_disks(const cmds::CommandContext& ctx, ipc::Call call);
void get_smart_status(const cmds::CommandContext& ctx, ipc::Call call);

// The jobs, without the frame; exposed for tests.
ipc::CommandReply list_physical_disks(const platform::DiskSources& sources = {});
ipc::CommandReply drive_health_report(const std::string& device_id, const platform::DiskSources& sources = {});

// JSON of a drive-health record as the page receives it.
nlohmann::json drive_health_json(const drives::DriveHealth& h);

// The reduced record built from one CIM object (the object must have keys).
nlohmann::json cim_health_record(const std::string& device_id, const nlohmann::json& object);

// The disk-list rows built from the CIM query's output; empty when it is not JSON.
nlohmann::json cim_disk_rows(const std::string& output);

}  // namespace cmds
