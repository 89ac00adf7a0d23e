#include "platform/key_file.h"

#include <glib.h>

#include "platform/text_fields.h"

namespace platform {
namespace {

KeyFileGroup read_group(GKeyFile* file, const gchar* name) {
  KeyFileGroup group{name, {}};
  gchar** keys = g_key_file_get_keys(file, name, nullptr, nullptr);
  for (gchar** key = keys; key && *key; ++key) {
    if (key_file_value(group, *key)) continue;  // a repeated key is listed once per line
    gchar* value = g_key_file_get_value(file, name, *key, nullptr);
    if (value) group.values.emplace_back(*key, value);
    g_free(value);
  }
  g_strfreev(keys);
  return group;
}

}  // namespace

std::optional<std::vector<KeyFileGroup>> read_key_file(std::string_view text) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::vector<KeyFileGroup>> groups;
  if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    groups.emplace();
    gchar** names = g_key_file_get_groups(file, nullptr);
    for (gchar** name = names; name && *name; ++name) groups->push_back(read_group(file, *name));
    g_strfreev(names);
  }
  g_key_file_free(file);
  return groups;
}

std::optional<std::string> key_file_value(const KeyFileGroup& group, std::string_view key) {
  for (const auto& [name, value] : group.values)
    if (name == key) return value;
  return std::nullopt;
}

std::string key_file_text(const KeyFileGroup& group, std::string_view key) {
  return std::string(trim_blanks(key_file_value(group, key).value_or(""), " \t\r\n"));
}

}  // namespace platform
