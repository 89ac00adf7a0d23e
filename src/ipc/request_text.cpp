/*
 * Turns one page message into a call, a rejection or a refusal. The result starts out as a
 * refusal, so an early return that sets nothing else refuses the message.
 */
#include "ipc/request_text.h"

#include <optional>

#include <fmt/format.h>

namespace ipc {

using nlohmann::json;

namespace {

bool holds_mark(const json& value) { return core::holds_lone_surrogate(value); }

}  // namespace

std::string lone_surrogate_rejection(std::string_view cmd, const json& args) {
  std::string key = "args";
  if (args.is_object()) {
    for (const auto& [name, item] : args.items()) {
      // The name is wrapped as JSON so that keys are checked like values. The first match in key
      // order is reported; if none matches, or the arguments are no object, "args" stays.
      if (holds_mark(json(name)) || holds_mark(item)) {
        key = name;
        break;
      }
    }
  }
  return fmt::format("invalid args `{}` for command `{}`: lone surrogate in hex escape", key, cmd);
}

PageRequest decode_page_message(std::string_view text, bool own_origin, std::string_view token) {
  PageRequest out;
  out.text = std::string(kNotFromPage);
  if (!own_origin) return out;
  core::ParsedText parsed = core::parse_capped(text, true);
  const json& message = parsed.value;
  const bool well_formed = message.is_object() && message.contains("token") && message["token"].is_string() &&
                           message.contains("cmd") && message["cmd"].is_string();
  // Checked before the depth verdict, so a too-deep message with a wrong token is refused, not
  // rejected.
  if (!well_formed || message["token"].get_ref<const std::string&>() != token) return out;
  if (parsed.too_deep) {
    out.verdict = PageRequest::Verdict::reject;
    out.text = std::string(kTooDeep);
    return out;
  }
  out.cmd = message["cmd"].get<std::string>();
  // Missing arguments become an empty object, while an explicit null stays null.
  out.args = message.contains("args") ? message["args"] : json::object();
  if (parsed.lone_surrogate) {
    if (holds_mark(message["token"]) || holds_mark(message["cmd"])) return out;
    out.verdict = PageRequest::Verdict::reject;
    out.text = lone_surrogate_rejection(out.cmd, out.args);
    return out;
  }
  out.verdict = PageRequest::Verdict::call;
  out.text.clear();
  return out;
}

}  // namespace ipc
