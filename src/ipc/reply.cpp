#include "ipc/reply.h"

#include <charconv>


namespace ipc {

namespace {

// The same structure nlohmann writes (compact, keys in the value's order),
// with every text written by append_json_string.
void append_value(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        append_value(out, item);
      }
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, key);
        out += ':';
        append_value(out, item);
      }
      out += '}';
      return;
    }
    default:
      out += value.dump();
  }
}

}  // namespace

std::string dump_json(const nlohmann::json& value) {
  // Nearly every value is plain UTF-8 text; nlohmann writes it, and refuses
  // the rare one that holds a byte of a name that is not UTF-8.
  try {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    std::string out;
    append_value(out, value);
    return out;
  }
}

std::string serialize_command_reply(const CommandReply& reply) {
  std::string out = reply.success ? R"({"success":true)" : R"({"success":false)";
  if (reply.data) {
    out += R"(,"data":)";
    out += dump_json(*reply.data);
  }
  if (reply.error) {
    out += R"(,"error":)";
    append_json_string(out, *reply.error);
  }
  out += '}';
  return out;
}

void append_json_uint(std::string& out, std::uint64_t value) {
  char buf[20];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

}  // namespace ipc
