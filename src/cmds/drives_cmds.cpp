/*
 * Builds the JSON answers for volumes, physical disks and drive health. Volume rows come from one
 * platform read. The two disk jobs ask the native query first; only when it yields nothing do they
 * run a PowerShell script, parse its output and map the CIM names onto the page's keys. The row
 * builders are plain functions without shared state, so a job can run on a pool thread without a
 * lock of its own here. Keys stay present when a source lacks a reading, often with null as the
 * value.
 */
#include "cmds/drives_cmds.h"

#include <climits>

#include "engines/drives/cim.h"
#include "engines/drives/volumes.h"
#include "ipc/args.h"
#include "ipc/async.h"

namespace cmds {

namespace {

using nlohmann::json;

// Handed to run_async as the text for a job that fails; the braces mark the place of the reason.
constexpr std::string_view kDiskListFailed = "Disk enumeration failed: {}";
constexpr std::string_view kSmartFailed = "S.M.A.R.T. query failed: {}";
constexpr std::string_view kDeviceIdKey = "deviceId";
constexpr std::string_view kVolumeType = "local";
// Marks a record built by the CIM fallback, where a native record carries h.source().
constexpr std::string_view kWmiSource = "wmi";

// Four figures go out twice under different keys: free, total, used and the percentage. A volume
// with 40 bytes available sends 40 as both free and free_bytes. Change the two keys of a pair
// together, or the page can show two different values for one volume.
json volume_json(const drives::VolumeRow& r) {
  return json{{"free", r.available},      {"free_bytes", r.available}, {"name", r.name},
              {"path", r.path},           {"percentFull", r.percent_full}, {"total", r.total},
              {"total_bytes", r.total},   {"type", kVolumeType},       {"usage_pct", r.percent_full},
              {"used", r.used},           {"used_bytes", r.used}};
}

ipc::CommandReply list_volumes() {
  // Starts as an array so that a machine with no rows answers [], since a default json value would
  // be sent as null.
  json rows = json::array();
  for (const auto& r : drives::volume_rows(platform::read_volumes())) rows.push_back(volume_json(r));
  return ipc::CommandReply::ok(std::move(rows));
}

// The optional is tested, not the number in it: a current value of 0 is a reading and goes out as
// 0, while an absent one goes out as null.
json attribute_json(const drives::SmartAttribute& a) {
  return json{{"id", a.id},
              {"name", a.name},
              {"current", a.current ? json(*a.current) : json(nullptr)},
              {"worst", nullptr},
              {"threshold", nullptr},
              {"raw", a.raw},
              {"status", a.status}};
}

// The member pointer lets one helper serve NVMe fields of different types. It tests the optional
// before reading through it, so a disk without NVMe data gives null.
template <typename T>
json nvme_value(const drives::DriveHealth& h, T drives::NvmeHealth::*field) {
  return h.nvme ? json((*h.nvme).*field) : json(nullptr);
}

// The disk health code for Unknown (0 is Healthy, 1 Warning, 2 Unhealthy).
constexpr int kHealthUnknown = 5;

// Disk 2 with an empty model is named "Disk 2", while its model key stays empty.
json probe_row(int number, const drives::DriveHealth& h) {
  return json{{"id", number},
              {"name", h.model.empty() ? "Disk " + std::to_string(number) : h.model},
              {"media_type", h.media_type()},
              // Without readings nothing is known of the disk's health: 0 would say Healthy.
              {"health", h.no_readings.empty() ? h.health : kHealthUnknown},
              {"operational_status", "OK"},
              {"size", h.capacity},
              {"model", h.model},
              {"serial", h.serial},
              {"bus_type", drives::bus_type_name(h.bus_type)},
              {"spindle_speed", 0},
              {"firmware", ""}};
}

// Uses find because operator[] on a const json must not be given a key that is absent. A missing
// key and a stored null both come back as null.
json property(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}

// The id always leaves as text, whether CIM wrote "1" or 1. A missing id, or one of another type
// such as 1.5, becomes "0".
std::string cim_id_text(const json& record) {
  if (!record.is_object()) return "0";
  auto it = record.find("DeviceId");
  if (it == record.end()) return "0";
  if (it->is_string()) return it->get<std::string>();
  // Unsigned must be tested first: is_number_integer is also true for unsigned values, and reading
  // a value above the signed maximum as int64 would turn it negative.
  if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return "0";
}

// Values pass through in the type CIM gave them, so BusType stays untranslated here, while
// cim_health_record turns it into a name. A record that is not an object still gets all its keys,
// with null values.
json cim_disk_row(const json& record) {
  json row{{"id", cim_id_text(record)}};
  const std::pair<const char*, const char*> keys[] = {{"name", "FriendlyName"}, {"media_type", "MediaType"},
                                                      {"health", "HealthStatus"}, {"size", "Size"},
                                                      {"model", "Model"},         {"serial", "SerialNumber"},
                                                      {"bus", "BusType"},         {"firmware", "FirmwareVersion"}};
  for (const auto& [key, name] : keys) row[key] = record.is_object() ? property(record, name) : json(nullptr);
  return row;
}

// Only a JSON integer counts: 0 passes, but "0", 0.0 and null do not.
bool is_integer_zero(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() == 0;
  return value.is_number_integer() && value.get<std::int64_t>() == 0;
}

std::string_view cim_bus_name(const json& value) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    // A value such as 9223372036854775808 does not fit in long long, so it takes the same path as
    // a value that is no integer, with -1 as the bus type.
    return v > LLONG_MAX ? drives::bus_type_name(-1) : drives::bus_type_name(static_cast<long long>(v));
  }
  if (value.is_number_integer()) return drives::bus_type_name(value.get<std::int64_t>());
  return drives::bus_type_name(-1);
}

std::optional<json> parse_json(const std::string& text) {
  // The false turns exceptions off: text that is not JSON gives a discarded value, which becomes
  // nullopt for the callers to test.
  json value = json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

// When no_readings holds a reason, score and status are null, so the page has no verdict to show;
// otherwise no_readings itself is null. Wear repeats percentage_used as a floating-point number: 3
// used gives a wear of 3.0. Without NVMe data, hours and read errors are 0, but cycles, spare and
// media errors are null.
json drive_health_json(const drives::DriveHealth& h) {
  json attributes = json::array();
  for (const auto& a : h.attributes) attributes.push_back(attribute_json(a));
  const bool nvme = h.nvme.has_value();
  return json{{"device_id", h.device_id},
              {"friendly_name", h.model},
              {"model", h.model},
              {"serial", h.serial},
              {"firmware", ""},
              {"interface", drives::bus_type_name(h.bus_type)},
              {"media_type", h.media_type()},
              {"capacity", h.capacity},
              {"health", h.health},
              {"score", h.no_readings.empty() ? json(h.score) : json(nullptr)},
              {"status", h.no_readings.empty() ? json(h.status) : json(nullptr)},
              {"no_readings", h.no_readings.empty() ? json(nullptr) : json(h.no_readings)},
              {"temperature_c", h.temperature_c ? json(*h.temperature_c) : json(nullptr)},
              {"wear", nvme ? json(static_cast<double>(h.nvme->percentage_used)) : json(nullptr)},
              {"power_on_hours", nvme ? h.nvme->power_on_hours : 0},
              {"power_cycles", nvme_value(h, &drives::NvmeHealth::power_cycles)},
              {"percentage_used", nvme_value(h, &drives::NvmeHealth::percentage_used)},
              {"available_spare", nvme_value(h, &drives::NvmeHealth::available_spare)},
              {"media_errors", nvme_value(h, &drives::NvmeHealth::media_errors)},
              {"read_errors_uncorrected", nvme ? h.nvme->media_errors : 0},
              {"write_errors_uncorrected", 0},
              {"attributes", std::move(attributes)},
              {"source", h.source()}};
}

json cim_health_record(const std::string& device_id, const json& object) {
  // HealthStatus 0 gives score 100 and the healthy status. Anything else, a missing key included,
  // gives 55 and the warning status, so an unknown state does not pass for a healthy one.
  const bool healthy = is_integer_zero(property(object, "HealthStatus"));
  return json{{"device_id", device_id},
              {"friendly_name", property(object, "FriendlyName")},
              {"model", property(object, "Model")},
              {"serial", property(object, "SerialNumber")},
              {"firmware", property(object, "FirmwareVersion")},
              {"interface", cim_bus_name(property(object, "BusType"))},
              {"media_type", property(object, "MediaType")},
              {"capacity", property(object, "Size")},
              {"health", 0},
              {"score", healthy ? 100 : 55},
              {"status", healthy ? drives::kStatusHealthy : drives::kStatusWarning},
              {"temperature_c", nullptr},
              {"wear", nullptr},
              {"power_on_hours", 0},
              {"power_cycles", nullptr},
              {"percentage_used", nullptr},
              {"available_spare", nullptr},
              {"media_errors", nullptr},
              {"read_errors_uncorrected", 0},
              {"write_errors_uncorrected", 0},
              {"attributes", json::array()},
              {"source", kWmiSource}};
}

json cim_disk_rows(const std::string& output) {
  json rows = json::array();
  auto value = parse_json(output);
  if (!value) return rows;
  // An array gives one row per record. Any other JSON value is taken as a single record, so one
  // bare object still makes a list of one.
  if (value->is_array()) {
    for (const auto& record : *value) rows.push_back(cim_disk_row(record));
  } else {
    rows.push_back(cim_disk_row(*value));
  }
  return rows;
}

ipc::CommandReply list_physical_disks(const platform::DiskSources& sources) {
  auto disks = platform::read_disks(sources);
  json rows = json::array();
  // The position in the list is the disk number passed to the query and shown as the id, so the
  // order of read_disks matters. The bound is inclusive: kMaxDiskNumber itself is still queried.
  for (std::size_t n = 0; n < disks.size() && n <= static_cast<std::size_t>(drives::kMaxDiskNumber); ++n) {
    int number = static_cast<int>(n);
    rows.push_back(probe_row(number, drives::query_listed_disk(number, disks[n], sources)));
  }
  if (!rows.empty()) return ipc::CommandReply::ok(std::move(rows));
  // Reached only with no native rows. A script that cannot be run still answers ok with an empty
  // list, so the page sees no disks and not an error.
  auto output = drives::run_powershell(std::string(drives::kCimDiskListScript));
  return ipc::CommandReply::ok(output ? cim_disk_rows(*output) : json::array());
}

ipc::CommandReply drive_health_report(const std::string& device_id, const platform::DiskSources& sources) {
  if (auto record = drives::query_drive_health(device_id, sources)) return ipc::CommandReply::ok(drive_health_json(*record));
  const auto unavailable = ipc::CommandReply::fail(std::string(kSmartUnavailable));
  // Must come before the script is built, because the id becomes part of the script's text.
  if (!drives::cim_device_id_qualifies(device_id)) return unavailable;
  auto output = drives::run_powershell(drives::cim_disk_health_script(device_id));
  if (!output) return unavailable;
  auto value = parse_json(*output);
  // An empty object would otherwise pass as a record of nulls with the warning status, hence the
  // test for keys.
  if (!value || !value->is_object() || value->empty()) return unavailable;
  return ipc::CommandReply::ok(cim_health_record(device_id, *value));
}

// Both volume commands give this same reply, so a change to volume_json reaches both.
void list_drives(const cmds::CommandContext&, ipc::Call call) { ipc::respond_reply(call, list_volumes()); }

void get_volume_stats(const cmds::CommandContext&, ipc::Call call) { ipc::respond_reply(call, list_volumes()); }

void list_disks(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(*ctx.pool, std::move(call), std::string(kDiskListFailed),
                 [](ipc::Call& c) { ipc::respond_reply(c, list_physical_disks()); });
}

void get_smart_status(const cmds::CommandContext& ctx, ipc::Call call) {
  // Read before the call is moved into the job: a bad argument is rejected at once, and the job
  // owns its own copy of the id.
  auto device_id = ipc::read_arg_string(call, kDeviceIdKey);
  if (!device_id) return call.reject(device_id.error());
  ipc::run_async(*ctx.pool, std::move(call), std::string(kSmartFailed),
                 [id = std::move(*device_id)](ipc::Call& c) { ipc::respond_reply(c, drive_health_report(id)); });
}

}  // namespace cmds
