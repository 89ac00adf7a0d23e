/*
 * Turns JSON values into text, even when a string in them holds bytes that are not UTF-8. A value
 * first goes to nlohmann's strict writer; if that throws, a recursive walk writes the whole value
 * again, sending keys and strings through the string writer. That writer copies or escapes one
 * character at a time and can also be called directly, for pure ASCII output.
 */
#include "core/json_text.h"

#include <cstdint>

#include "platform/utf8.h"

namespace core {

namespace {

// Writes the low 16 bits only; a code point past 0xFFFF must be split into two units first.
void append_u_escape(std::string& out, std::uint32_t unit) {
  out += "\\u";
  out += kHexDigits[(unit >> 12) & 0xF];
  out += kHexDigits[(unit >> 8) & 0xF];
  out += kHexDigits[(unit >> 4) & 0xF];
  out += kHexDigits[unit & 0xF];
}

// The code point of the well-formed sequence of `length` bytes at the start of `seq`.
std::uint32_t code_point(std::string_view seq, std::size_t length) {
  // Going through unsigned char keeps a byte such as 0xE2 from being sign-extended where char is
  // signed.
  const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(seq[k])); };
  switch (length) {
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, JsonTextForm form) {
  const bool ascii = form == JsonTextForm::ascii;
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80) {
      const std::size_t length = platform::utf8_sequence_at(text, i);
      if (length == 0) {
        // U+DC80 + the byte, as the page reads it back.
        append_u_escape(out, 0xDC00 | u);
        // Only the bad byte is consumed, so a valid character right after it is still recognised.
        ++i;
        continue;
      }
      if (!ascii) {
        out.append(text.substr(i, length));
      } else {
        const std::uint32_t cp = code_point(text.substr(i, length), length);
        if (cp <= 0xFFFF) {
          append_u_escape(out, cp);
        } else {
          // U+1F600 less 0x10000 is 0xF600: its upper bits, 0x3D, give D83D and its low ten bits,
          // 0x200, give DE00.
          append_u_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
          append_u_escape(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
      }
      i += length;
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
        if (u < 0x20 || (ascii && u == 0x7F))
          append_u_escape(out, u);
        else
          out += static_cast<char>(u);
    }
    ++i;
  }
  out += '"';
}

namespace {

void append_newline(std::string& out, int indent, int level) {
  // A negative indent means compact output, so no line break is written at all.
  if (indent < 0) return;
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * static_cast<std::size_t>(level), ' ');
}

// The structure nlohmann writes, with every text written by append_json_string.
void append_value(std::string& out, const nlohmann::json& value, int indent, int level) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::array: {
      if (value.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        append_newline(out, indent, level + 1);
        // One stack frame per nesting level, so the depth of the value must be bounded beforehand.
        append_value(out, item, indent, level + 1);
      }
      append_newline(out, indent, level);
      out += ']';
      return;
    }
    case nlohmann::json::value_t::object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        append_newline(out, indent, level + 1);
        append_json_string(out, key);
        out += indent < 0 ? ":" : ": ";
        append_value(out, item, indent, level + 1);
      }
      append_newline(out, indent, level);
      out += '}';
      return;
    }
    default:
      // Numbers, booleans and null hold no text, so nlohmann can write them without meeting a bad
      // byte.
      out += value.dump();
  }
}

}  // namespace

std::string json_value_text(const nlohmann::json& value, int indent) {
  // Nearly every value is plain UTF-8 text; nlohmann writes it, and refuses
  // the rare one that holds a byte of a name that is not UTF-8.
  try {
    // The strict handler is what makes the fallback work: a replacing or ignoring one would lose
    // the byte silently instead of throwing.
    return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::type_error&) {
    // Starts from an empty string, since the failed dump returned nothing to continue from.
    std::string out;
    append_value(out, value, indent, 0);
    return out;
  }
}

}  // namespace core
