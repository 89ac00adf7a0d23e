/*
 * Asks the desktop's file manager over the D-Bus session bus to show files, with their paths
 * turned into file URIs first. Revealing one item and showing its properties share one route: a
 * blocking call whose outcome decides whether the parent folder is opened in the default program
 * instead. Showing several items sends a single call without waiting for the answer and has no
 * such fallback.
 */
#include "platform/file_manager.h"

#include <gio/gio.h>

#include <filesystem>
#include <span>

namespace platform {

namespace {

constexpr const char* kBusName = "org.freedesktop.FileManager1";
constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";
constexpr const char* kInterface = "org.freedesktop.FileManager1";
// A file manager that never answers holds the caller for five seconds, then counts as failed.
constexpr int kCallTimeoutMs = 5000;

// One ShowItems-style call: ([uri], startup id ""). True when the file
// manager answered without an error.
bool call_file_manager(const char* method, const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  // g_variant_new takes over the builder's contents and the call consumes the floating result, so
  // neither is released here.
  GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, kObjectPath, kInterface, method,
                                                g_variant_new("(ass)", &uris, ""), nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

// The file manager first; without one, the parent folder in the desktop's
// default program. Neither: the reason, so the page never hears success
// while nothing opened.
std::expected<void, std::string> show_with_fallback(const char* method, const std::string& path) {
  std::string uri = file_uri(path);
  if (uri.empty()) return std::unexpected("not a local path: " + path);
  if (call_file_manager(method, uri)) return {};
  // For /home/a/b.txt this is /home/a, so the fallback shows the folder without selecting the
  // file.
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  std::string folder = file_uri(parent.empty() ? path : parent.string());
  if (!folder.empty() && open_default_uri(folder)) return {};
  return std::unexpected(std::string(kNoFileManager));
}

}  // namespace

std::string file_uri(const std::string& path) {
  // GLib refuses a path that is not absolute; the empty string returned then is the failure sign
  // that show_with_fallback tests.
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return {};
  std::string out(uri);
  g_free(uri);
  return out;
}

std::expected<void, std::string> reveal_item(const std::string& path) { return show_with_fallback("ShowItems", path); }

std::expected<void, std::string> show_item_properties(const std::string& path) {
  return show_with_fallback("ShowItemProperties", path);
}

bool open_default_uri(const std::string& uri) {
  GError* error = nullptr;
  gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  g_clear_error(&error);
  return ok;
}

// org.freedesktop.FileManager1.ShowItems(as uris, s startup_id).
std::expected<void, std::string> show_items(std::span<const std::string> paths) {
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const std::string& path : paths) {
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
      // One path that cannot be converted fails the whole request before anything is sent. The
      // builder still owns the URIs added earlier, so it is cleared on this exit.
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
  // With no callback the reply is dropped, so success means only that the call was handed over,
  // not that anything opened.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  g_object_unref(bus);
  return {};
}

}  // namespace platform
