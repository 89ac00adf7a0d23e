#include "ipc/args.h"

#include <fmt/format.h>

#include "ipc/reply.h"
#include "platform/utf8.h"

namespace ipc {
namespace {

using nlohmann::json;

std::string refuse(const Call& call, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, call.name(), reason);
}

// How a value found in the arguments is named in a mismatch reason.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    case json::value_t::string: return fmt::format("string {}", dump_json(value));
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string mismatch(const json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

// The value under `key`, or the rejection for a bytes payload or a missing key.
ArgResult<const json*> lookup(const Call& call, std::string_view key, bool required) {
  if (call.bytes_payload())
    return std::unexpected(refuse(call, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", call.name(), key)));
  const json& args = call.args();
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end()) return &*it;
  }
  if (required) return std::unexpected(refuse(call, key, fmt::format("command {} missing required key {}", call.name(), key)));
  return nullptr;
}

// A whole number within [0, max], or the reason it is not.
std::expected<std::uint64_t, std::string> whole_number(const json& v, std::uint64_t max, std::string_view kind) {
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= max) return n;
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, kind));
  }
  if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return static_cast<std::uint64_t>(n);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, kind));
  }
  return std::unexpected(mismatch(v, kind));
}

// A byte of a name that is not UTF-8 (sent as U+DC80 + byte) has a place
// only in a path; anywhere else it is refused as any lone surrogate is.
constexpr std::string_view kLoneSurrogate = "lone surrogate in hex escape";

// Well-formed UTF-8, NUL included (a path check names that fault itself).
bool is_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = platform::utf8_sequence_at(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool holds_byte(const json& value) {
  if (value.is_string()) return !is_text(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [k, item] : value.items())
      if (!is_text(k) || holds_byte(item)) return true;
  }
  if (value.is_array()) {
    for (const auto& item : value)
      if (holds_byte(item)) return true;
  }
  return false;
}

ArgResult<std::string> text_arg(const Call& call, std::string_view key, const json& value, bool path) {
  if (!value.is_string()) return std::unexpected(refuse(call, key, mismatch(value, "a string")));
  const auto& text = value.get_ref<const std::string&>();
  if (!path && !is_text(text)) return std::unexpected(refuse(call, key, kLoneSurrogate));
  return text;
}

}  // namespace

ArgResult<std::string> read_arg_string(const Call& call, std::string_view key) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  return text_arg(call, key, **v, false);
}

ArgResult<std::string> read_arg_path(const Call& call, std::string_view key) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  return text_arg(call, key, **v, true);
}

ArgResult<bool> read_arg_bool(const Call& call, std::string_view key) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_boolean()) return std::unexpected(refuse(call, key, mismatch(**v, "a boolean")));
  return (*v)->get<bool>();
}

ArgResult<std::uint32_t> read_arg_u32(const Call& call, std::string_view key) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  auto n = whole_number(**v, UINT32_MAX, "u32");
  if (!n) return std::unexpected(refuse(call, key, n.error()));
  return static_cast<std::uint32_t>(*n);
}

ArgResult<nlohmann::json> read_arg_json(const Call& call, std::string_view key) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  if (holds_byte(**v)) return std::unexpected(refuse(call, key, kLoneSurrogate));
  return **v;
}

ArgResult<nlohmann::json> read_arg_json_with_names(const Call& call, std::string_view key) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  return **v;
}

ArgResult<std::optional<std::string>> read_arg_opt_string(const Call& call, std::string_view key) {
  auto v = lookup(call, key, false);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<std::string>{};
  auto text = text_arg(call, key, **v, false);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

ArgResult<std::optional<std::string>> read_arg_opt_path(const Call& call, std::string_view key) {
  auto v = lookup(call, key, false);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<std::string>{};
  auto text = text_arg(call, key, **v, true);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

ArgResult<std::optional<std::uint64_t>> read_arg_opt_u64(const Call& call, std::string_view key) {
  auto v = lookup(call, key, false);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<std::uint64_t>{};
  auto n = whole_number(**v, UINT64_MAX, "u64");
  if (!n) return std::unexpected(refuse(call, key, n.error()));
  return std::optional<std::uint64_t>(*n);
}

ArgResult<std::optional<nlohmann::json>> read_arg_opt_json(const Call& call, std::string_view key) {
  auto v = lookup(call, key, false);
  if (!v) return std::unexpected(v.error());
  if (!*v || (*v)->is_null()) return std::optional<nlohmann::json>{};
  if (holds_byte(**v)) return std::unexpected(refuse(call, key, kLoneSurrogate));
  return std::optional<nlohmann::json>(**v);
}

ArgResult<std::map<std::string, std::string>> read_arg_string_map(const Call& call, std::string_view key) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_object()) return std::unexpected(refuse(call, key, mismatch(**v, "a map")));
  if (holds_byte(**v)) return std::unexpected(refuse(call, key, kLoneSurrogate));
  std::map<std::string, std::string> out;
  for (const auto& [k, item] : (*v)->items()) {
    if (!item.is_string()) return std::unexpected(refuse(call, key, mismatch(item, "a string")));
    out.emplace(k, item.get<std::string>());
  }
  return out;
}

namespace {

// Each item of the list under `key` through `item`, which gives the value or
// the reason it is refused.
template <typename T, typename Item>
ArgResult<std::vector<T>> list_arg(const Call& call, std::string_view key, Item&& item) {
  auto v = lookup(call, key, true);
  if (!v) return std::unexpected(v.error());
  if (!(*v)->is_array()) return std::unexpected(refuse(call, key, mismatch(**v, "a sequence")));
  std::vector<T> out;
  out.reserve((*v)->size());
  for (const auto& value : **v) {
    std::expected<T, std::string> got = item(value);
    if (!got) return std::unexpected(refuse(call, key, got.error()));
    out.push_back(std::move(*got));
  }
  return out;
}

}  // namespace

ArgResult<std::vector<std::string>> read_arg_path_list(const Call& call, std::string_view key) {
  return list_arg<std::string>(call, key, [](const json& value) -> std::expected<std::string, std::string> {
    if (!value.is_string()) return std::unexpected(mismatch(value, "a string"));
    return value.get<std::string>();
  });
}

ArgResult<std::vector<std::string>> read_arg_string_list(const Call& call, std::string_view key) {
  return list_arg<std::string>(call, key, [](const json& value) -> std::expected<std::string, std::string> {
    if (!value.is_string()) return std::unexpected(mismatch(value, "a string"));
    if (!is_text(value.get_ref<const std::string&>())) return std::unexpected(std::string(kLoneSurrogate));
    return value.get<std::string>();
  });
}

ArgResult<std::vector<std::uint32_t>> read_arg_u32_list(const Call& call, std::string_view key) {
  return list_arg<std::uint32_t>(call, key, [](const json& value) -> std::expected<std::uint32_t, std::string> {
    auto n = whole_number(value, UINT32_MAX, "u32");
    if (!n) return std::unexpected(n.error());
    return static_cast<std::uint32_t>(*n);
  });
}

}  // namespace ipc
