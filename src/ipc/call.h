// One call from the page: a command name, its arguments and a way to answer
// it exactly once. Whoever holds the Call owns the duty to answer it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "ipc/reply.h"

namespace ipc {

struct Answer {
  enum class Kind { resolve, reject };
  Kind kind = Kind::resolve;
  // resolve: the JSON text the page's promise receives; reject: the error text.
  std::string text;
};

using AnswerSink = std::function<void(Answer)>;

class Call {
 public:
  Call(std::string name, nlohmann::json args, AnswerSink sink, bool bytes_payload = false);
  Call(Call&&) noexcept = default;
  Call& operator=(Call&&) noexcept = default;
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call() = default;

  const std::string& name() const { return name_; }
  const nlohmann::json& args() const { return args_; }
  // True when the page sent raw bytes instead of a JSON object; no command accepts that.
  bool bytes_payload() const { return bytes_payload_; }
  bool answered() const { return !sink_; }

  // Each of these answers the call; a second answer is ignored.
  void resolve_text(std::string json_text);
  void reject(std::string error);

 private:
  std::string name_;
  nlohmann::json args_;
  AnswerSink sink_;
  bool bytes_payload_ = false;
};

// Answers with the serialised envelope.
void respond_reply(Call& call, const CommandReply& reply);
// Answers with a bare JSON value (the seven shell commands that use no envelope).
void respond_plain(Call& call, const nlohmann::json& value);

}  // namespace ipc
