#include "platform/file_manager.h"

#include <gio/gio.h>

namespace platform {

// org.freedesktop.FileManager1.ShowItems(as uris, s startup_id).
std::expected<void, std::string> show_items(std::span<const std::string> paths) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& path : paths) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
      g_variant_builder_clear(&uris);
      return std::unexpected("not a local path: " + path);
    }
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::string text = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    g_variant_builder_clear(&uris);
    return std::unexpected(text);
  }
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
  return {};
}

}  // namespace platform
