// Argument readers. Each reads one key of a call's arguments object and
// gives the value, or the full rejection text the call must be rejected with:
//   "invalid args `{key}` for command `{command}`: {reason}"
// The reason for a missing key is "command {command} missing required key {key}";
// for a value of the wrong kind it names the value found and the kind expected.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/call.h"

namespace ipc {

template <typename T>
using ArgResult = std::expected<T, std::string>;

// Texts are UTF-8: a byte the page sent as U+DC80 + byte is refused as any
// lone surrogate is ("lone surrogate in hex escape"), here and in every
// reader below but the path readers.
ArgResult<std::string> read_arg_string(const Call& call, std::string_view key);
// A file's path: the exact bytes of the name the page was given, each byte
// that is not UTF-8 back from its U+DC80 + byte form. Never a look-alike:
// a real U+FFFD stays the three bytes EF BF BD.
ArgResult<std::string> read_arg_path(const Call& call, std::string_view key);
ArgResult<bool> read_arg_bool(const Call& call, std::string_view key);
ArgResult<std::uint32_t> read_arg_u32(const Call& call, std::string_view key);
// Any JSON value; null counts as present.
ArgResult<nlohmann::json> read_arg_json(const Call& call, std::string_view key);
// The same, for a value the back end keeps and gives back as it came (the
// settings, whose history and favourites hold paths): its texts may hold a
// name's bytes that are not UTF-8, each back from its U+DC80 + byte form.
ArgResult<nlohmann::json> read_arg_json_with_names(const Call& call, std::string_view key);
// Absent or null give none; any other kind than text is refused.
ArgResult<std::optional<std::string>> read_arg_opt_string(const Call& call, std::string_view key);
ArgResult<std::optional<std::string>> read_arg_opt_path(const Call& call, std::string_view key);
ArgResult<std::optional<std::uint64_t>> read_arg_opt_u64(const Call& call, std::string_view key);
ArgResult<std::optional<nlohmann::json>> read_arg_opt_json(const Call& call, std::string_view key);
// A list of paths, each read as read_arg_path reads one.
ArgResult<std::vector<std::string>> read_arg_path_list(const Call& call, std::string_view key);
// A list of texts.
ArgResult<std::vector<std::string>> read_arg_string_list(const Call& call, std::string_view key);
// A list of whole numbers in [0, 2^32).
ArgResult<std::vector<std::uint32_t>> read_arg_u32_list(const Call& call, std::string_view key);
// A JSON object whose values are all texts.
ArgResult<std::map<std::string, std::string>> read_arg_string_map(const Call& call, std::string_view key);

}  // namespace ipc
