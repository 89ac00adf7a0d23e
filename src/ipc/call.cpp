#include "ipc/call.h"

namespace ipc {

Call::Call(std::string name, nlohmann::json args, AnswerSink sink, bool bytes_payload)
    : name_(std::move(name)), args_(std::move(args)), sink_(std::move(sink)), bytes_payload_(bytes_payload) {}

void Call::resolve_text(std::string json_text) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  sink(Answer{Answer::Kind::resolve, std::move(json_text)});
}

void Call::reject(std::string error) {
  if (!sink_) return;
  auto sink = std::move(sink_);
  sink_ = nullptr;
  sink(Answer{Answer::Kind::reject, std::move(error)});
}

void respond_reply(Call& call, const CommandReply& reply) { call.resolve_text(serialize_command_reply(reply)); }

void respond_plain(Call& call, const nlohmann::json& value) { call.resolve_text(dump_json(value)); }

}  // namespace ipc
