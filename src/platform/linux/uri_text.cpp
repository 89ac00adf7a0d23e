#include "platform/uri_text.h"

#include <glib.h>

namespace platform {

std::optional<std::string> uri_unescape(std::string_view text) {
  // The bytes form keeps a decoded NUL; the string form refuses the whole text.
  GBytes* bytes = g_uri_unescape_bytes(text.data(), static_cast<gssize>(text.size()), nullptr, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

std::string uri_unescape_lenient(std::string_view text) {
  // A stray "%" becomes "%25" first, so it decodes back to itself.
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    escaped += text[i];
    const bool escape = text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
                        g_ascii_isxdigit(text[i + 2]);
    if (text[i] == '%' && !escape) escaped += "25";
  }
  return uri_unescape(escaped).value_or(std::string(text));
}

std::string uri_escape(std::string_view text, const char* keep) {
  gchar* escaped = g_uri_escape_bytes(reinterpret_cast<const guint8*>(text.data()), text.size(), keep);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace platform
