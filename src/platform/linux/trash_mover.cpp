#include "platform/trash_mover.h"

#include <gio/gio.h>

namespace platform {

std::expected<void, std::string> move_to_trash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean ok = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (ok) return {};
  std::string message = error ? error->message : "trash failed";
  if (error) g_error_free(error);
  return std::unexpected(message);
}

}  // namespace platform
