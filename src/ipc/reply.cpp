#include "ipc/reply.h"

#include <charconv>

#include "platform/env.h"

namespace ipc {

namespace {

constexpr char kHex[] = "0123456789abcdef";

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

void append_json_string(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80) {
      const std::size_t length = platform::utf8_sequence_at(text, i);
      if (length > 0) {
        out.append(text.substr(i, length));
        i += length;
      } else {
        // U+DC80 + the byte, as the page reads it back.
        out += "\\udc";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
        ++i;
      }
      continue;
    }
    switch (u) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += static_cast<char>(u);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace ipc
