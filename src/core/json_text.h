// The one writer of a text as a JSON string on the wire: replies, events and
// values put into scripts for the page all write their texts through it.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace core {

// The digits of the writer's escapes, lower case.
inline constexpr char kHexDigits[] = "0123456789abcdef";

// How the characters outside ASCII are written: as they are (replies), or as
// \uXXXX escapes, a pair for those past U+FFFF (scripts, which must hold
// nothing but ASCII).
enum class JsonTextForm { utf8, ascii };

// Appends `text` as a JSON string: quotes, the escapes the JSON writer uses
// (\" \\ \b \f \n \r \t, \u00XX for other controls, lower-case hex), and each
// byte that is not part of well-formed UTF-8 (a file name's) as the lone
// surrogate U+DC80 + byte ("\udcff" for 0xFF), which the argument readers turn
// back into that byte. In the ascii form DEL (0x7F) is escaped too.
void append_json_string(std::string& out, std::string_view text, JsonTextForm form = JsonTextForm::utf8);

// The JSON text of `value` as nlohmann writes it (compact when `indent` is
// negative, else pretty with `indent` blanks a level; keys in the value's
// order), except that every text goes through append_json_string, so a
// name's byte that is not UTF-8 is written as U+DC80 + byte, not refused.
std::string json_value_text(const nlohmann::json& value, int indent = -1);

}  // namespace core
