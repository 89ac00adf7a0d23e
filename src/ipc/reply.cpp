#include "ipc/reply.h"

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

}  // namespace ipc
