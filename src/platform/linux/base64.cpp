/*
 * Encodes bytes or text as base64 through GLib, copying the result into a std::string before the
 * GLib buffer is freed.
 */
#include "platform/base64.h"

#include <glib.h>

namespace platform {

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  return base64_encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace platform
