/*
 * Answers the page's process and memory calls by turning engine and platform readings into JSON
 * replies. For the two process calls the call moves into a pool job: its first function does the
 * work and replies, and its second gives the reply when that work breaks off. The memory calls
 * read their figures and reply before they return.
 */
#include "cmds/procs_cmds.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "engines/procs/processes.h"
#include "ipc/args.h"
#include "ipc/async.h"
#include "platform/processes.h"

namespace cmds {
namespace {

using nlohmann::json;

constexpr std::string_view kProcessListFailed = "Process list failed: {}";
constexpr std::string_view kNoOwnMemory = "Cannot read process memory";

json process_row(const procs::ProcessRow& row) {
  // JSON has no form for NaN or infinity, so a load that is not finite goes out as null, which
  // also keeps it apart from a real 0.
  json cpu = std::isfinite(row.cpu) ? json(row.cpu) : json(nullptr);
  return {{"cpu", std::move(cpu)},      {"memory", row.memory},        {"name", row.name},
          {"pid", row.pid},             {"protected", row.is_protected}, {"self", row.self}};
}

}  // namespace

void list_processes(const cmds::CommandContext& ctx, ipc::Call call) {
  ipc::run_async(
      *ctx.pool, std::move(call), std::string(kProcessListFailed),
      [](ipc::Call& c) {
        json rows = json::array();
        for (const auto& row : procs::list_processes()) rows.push_back(process_row(row));
        ipc::respond_reply(c, ipc::CommandReply::ok(std::move(rows)));
      },
      // The list has no failure of its own: a broken reading is an empty list.
      [](ipc::Call& c, const std::string&) { ipc::respond_reply(c, ipc::CommandReply::ok(json::array())); });
}

void kill_process(const cmds::CommandContext& ctx, ipc::Call call) {
  // Read before the call is moved into the job, so a missing or malformed pid is rejected here and
  // no job starts.
  auto pid = ipc::read_arg_u32(call, "pid");
  if (!pid) return call.reject(pid.error());
  // A plain copy for the job to capture by value, since the job may run after this function has
  // returned.
  const std::uint32_t target = *pid;
  ipc::run_async(
      *ctx.pool, std::move(call), std::string(procs::kNotTerminated),
      [target](ipc::Call& c) {
        // A refusal comes back as a value with its own text, which the page gets unchanged; the
        // second function below answers with one fixed text instead.
        auto ended = procs::end_process(target);
        if (!ended) return ipc::respond_reply(c, ipc::CommandReply::fail(ended.error()));
        ipc::respond_reply(c, ipc::CommandReply::ok(json{{"killed", true}, {"name", ended->name}, {"pid", ended->pid}}));
      },
      [](ipc::Call& c, const std::string&) {
        ipc::respond_reply(c, ipc::CommandReply::fail(std::string(procs::kNotTerminated)));
      });
}

void get_memory_info(const cmds::CommandContext&, ipc::Call call) {
  auto m = procs::read_memory_figures();
  // "free" and "available" carry the same figure.
  ipc::respond_reply(call, ipc::CommandReply::ok(json{{"available", m.available},
                                                      {"free", m.available},
                                                      {"percentUsed", m.percent_used},
                                                      {"total", m.total},
                                                      {"used", m.used}}));
}

// Linux offers no unprivileged way to empty other processes' working sets,
// so nothing is trimmed; the two readings still show the memory the page
// reports, and a change between them is noise, not memory freed.
void optimize_memory(const cmds::CommandContext&, ipc::Call call) {
  const std::uint64_t before = platform::read_memory_totals().available;
  const std::uint64_t after = platform::read_memory_totals().available;
  // "freed" is a constant, not after - before: both are unsigned, so readings of 500 and then 400
  // would wrap to a huge number.
  ipc::respond_reply(call, ipc::CommandReply::ok(json{{"after", after}, {"before", before}, {"freed", 0}, {"trimmed", 0}}));
}

void get_process_memory(const cmds::CommandContext&, ipc::Call call) {
  auto own = platform::read_own_memory();
  if (!own) return ipc::respond_reply(call, ipc::CommandReply::fail(std::string(kNoOwnMemory)));
  ipc::respond_reply(call, ipc::CommandReply::ok(json{{"resident", own->resident}, {"virtual", own->data}}));
}

}  // namespace cmds
