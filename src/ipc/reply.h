// The reply envelope that every command but seven answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json_text.h"

namespace ipc {

// "success", then "data" only when present (a present null included), then
// "error" only when present. Payload objects keep nlohmann's byte order of keys.
struct CommandReply {
  bool success = false;
  std::optional<nlohmann::json> data;
  std::optional<std::string> error;

  static CommandReply ok() { return {true, std::nullopt, std::nullopt}; }
  static CommandReply ok(nlohmann::json data) { return {true, std::move(data), std::nullopt}; }
  static CommandReply fail(std::string error) { return {false, std::nullopt, std::move(error)}; }
};

// Compact JSON of the envelope in its fixed key order. File names are bytes:
// a byte that is not part of well-formed UTF-8 is written as the lone
// surrogate U+DC80 + byte ("\udcff" for 0xFF), which the argument readers
// (ipc/args.h) turn back into that byte. Well-formed text is written as
// nlohmann writes it, so two texts never share a written form.
std::string serialize_command_reply(const CommandReply& reply);

// Compact JSON of any value, with the same rule for bytes.
std::string dump_json(const nlohmann::json& value);

// For replies written as text straight from a large source, without building
// a JSON value first: the envelope's opening up to its "data" value (close it
// with '}'), a number, and a string with exactly dump_json's escapes.
inline constexpr std::string_view kSuccessDataOpen = R"({"success":true,"data":)";
void append_json_uint(std::string& out, std::uint64_t value);
using core::append_json_string;

}  // namespace ipc
