// The frame of the asynchronous commands: the call moves into one job on the
// blocking pool, which reads the arguments, does the work and answers. A job
// that throws a std::exception answers "success" false with the command's
// failure text, e.g. "Stats failed: task 7 panicked with message \"boom\"";
// an exception of any other kind ends the process.
#pragma once

#include <functional>
#include <string>

#include "ipc/call.h"
#include "ipc/blocking_pool.h"

namespace ipc {

// `failure_format` holds one "{}" for the failure description. `job` answers
// the call itself (respond_reply or reject); if it throws before answering,
// the frame answers with `failure_format`. `on_failure` replaces that answer
// where a command answers task failures differently. A job that may wait
// long (an uninstaller, a package manager, the network) goes in Lane::slow.
void run_async(BlockingPool& pool, Call call, std::string failure_format, std::function<void(Call&)> job,
               std::function<void(Call&, const std::string& description)> on_failure = {}, Lane lane = Lane::quick);

// The description of a failed job: "task {id} panicked", or with the
// exception's text "task {id} panicked with message \"...\"".
std::string task_failure_description(std::uint64_t id, const std::string* message);

}  // namespace ipc
