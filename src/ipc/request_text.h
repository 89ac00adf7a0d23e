// The page's requests as the bridge reads them: parsed with the nesting cap
// (core/json_limits.h), then refused, rejected or handed on as a call.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_limits.h"

namespace ipc {

inline constexpr std::string_view kTooDeep = "Request refused: JSON nested deeper than 512 levels";
inline constexpr std::string_view kNotFromPage = "Call refused: not from the main window's page";

// One request of the page: the command and its arguments, or the text it is
// refused (not from the page) or rejected (too deep, a malformed argument) with.
struct PageRequest {
  enum class Verdict { call, refuse, reject };
  Verdict verdict = Verdict::refuse;
  std::string text;  // the answer's text unless a call
  std::string cmd;
  nlohmann::json args;
};

// Reads the page's message `{"token", "cmd", "args"}`. A message that is not
// from the page (`own_origin` false, malformed, wrong token) is refused
// without being looked at further.
PageRequest decode_page_message(std::string_view text, bool own_origin, std::string_view token);

// The argument error for a request whose arguments held a lone surrogate:
// "invalid args `{key}` for command `{cmd}`: lone surrogate in hex escape".
std::string lone_surrogate_rejection(std::string_view cmd, const nlohmann::json& args);

}  // namespace ipc
