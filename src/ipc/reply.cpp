/*
 * Builds reply text by appending to one string; string values go through core's JSON writers.
 */
#include "ipc/reply.h"

#include <charconv>


namespace ipc {

std::string dump_json(const nlohmann::json& value) { return core::json_value_text(value); }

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
  // 20 bytes fit the longest value, 18446744073709551615, so the conversion cannot fail; no
  // terminator is written.
  char buf[20];
  auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  out.append(buf, end);
}

}  // namespace ipc
