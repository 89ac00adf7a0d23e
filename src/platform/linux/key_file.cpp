/*
 * Parses key-file text with GLib, either into plain groups of keys and values or down to the icon
 * of one desktop entry. Both parsing functions load the text into a GKeyFile of their own, copy
 * what they need into standard strings and free it before returning, so no GLib memory leaves
 * here. The two lookups work on the copied groups alone.
 */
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
    // The raw value: escapes stay as written, unlike in entry_string, which undoes them.
    gchar* value = g_key_file_get_value(file, name, *key, nullptr);
    if (value) group.values.emplace_back(*key, value);
    g_free(value);
  }
  g_strfreev(keys);
  return group;
}

constexpr const gchar* kEntryGroup = "Desktop Entry";

// The text of `key` in the entry's group, escapes undone; "" when missing.
std::string entry_string(GKeyFile* file, const gchar* key) {
  gchar* value = g_key_file_get_string(file, kEntryGroup, key, nullptr);
  std::string out = value ? value : "";
  g_free(value);
  return out;
}

// A missing or malformed boolean reads as false, as menus read it.
bool entry_flag(GKeyFile* file, const gchar* key) {
  return g_key_file_get_boolean(file, kEntryGroup, key, nullptr) == TRUE;
}

}  // namespace

// Unparsable text, another Type, a hidden entry and a missing or empty Icon all give nullopt
// alike.
std::optional<std::string> application_entry_icon(std::string_view text) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::string> icon;
  if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr) &&
      entry_string(file, "Type") == "Application" && !entry_flag(file, "NoDisplay") && !entry_flag(file, "Hidden")) {
    if (std::string value = entry_string(file, "Icon"); !value.empty()) icon = std::move(value);
  }
  g_key_file_free(file);
  return icon;
}

std::optional<std::vector<KeyFileGroup>> read_key_file(std::string_view text) {
  GKeyFile* file = g_key_file_new();
  std::optional<std::vector<KeyFileGroup>> groups;
  if (g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    // Set before the loop, so text that loads but holds no group gives an empty list, while
    // nullopt is kept for text GLib refuses.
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
