#include "ipc/async.h"

#include <exception>
#include <memory>

#include <fmt/format.h>

#include "ipc/reply.h"

namespace ipc {

std::string task_failure_description(std::uint64_t id, const std::string* message) {
  if (!message) return fmt::format("task {} panicked", id);
  return fmt::format("task {} panicked with message {}", id, dump_json(nlohmann::json(*message)));
}

void run_async(BlockingPool& pool, Call call, std::string failure_format, std::function<void(Call&)> job,
               std::function<void(Call&, const std::string&)> on_failure, Lane lane) {
  auto owned = std::make_shared<Call>(std::move(call));
  auto fail = [owned, format = std::move(failure_format), on_failure = std::move(on_failure)](const std::string& why) {
    if (owned->answered()) return;
    if (on_failure) return on_failure(*owned, why);
    respond_reply(*owned, CommandReply::fail(fmt::format(fmt::runtime(format), why)));
  };
  pool.submit([owned, job = std::move(job), fail](std::uint64_t id) mutable {
    try {
      job(*owned);
    } catch (const std::exception& e) {
      // What the program throws. Anything else (another runtime's unwinding
      // through a library, a stray throw of a non-standard value) is not
      // caught: a catch-all would drop it, which another runtime answers by
      // aborting, and would answer for a job left in a state nobody knows.
      // It ends the process as it would outside the pool.
      std::string message = e.what();
      fail(task_failure_description(id, &message));
    }
    // A job that returned without answering still answers once.
    if (!owned->answered()) fail(fmt::format("task {} was cancelled", id));
  }, lane);
}

}  // namespace ipc
