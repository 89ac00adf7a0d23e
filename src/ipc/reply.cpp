#include "ipc/reply.h"

#include <algorithm>
#include <charconv>

namespace ipc {

std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string serialize_command_reply(const CommandReply& reply) {
  std::string out = reply.success ? R"({"success":true)" : R"({"success":false)";
  if (reply.data) {
    out += R"(,"data":)";
    out += dump_json(*reply.data);
  }
  if (reply.error) {
    out += R"(,"error":)";
    out += dump_json(nlohmann::json(*reply.error));
  }
  out += '}';
  return out;
}

void append_json_uint(std::string& out, std::uint64_t value) {
  char buf[20];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

// Plain printable ASCII, the usual text, is copied as it is; anything else
// goes through the JSON writer.
void append_json_string(std::string& out, std::string_view text) {
  bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
  });
  if (!plain) {
    out += dump_json(nlohmann::json(std::string(text)));
    return;
  }
  out += '"';
  out += text;
  out += '"';
}

}  // namespace ipc
