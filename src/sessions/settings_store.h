// The settings store: one JSON file, "settings.json" in the application-data
// folder. There is no cache: every reader reads the file again and every
// writer reads, merges and replaces it.
//
// Reading rule: a missing, unreadable or unparsable file reads as {}; any
// valid JSON value is taken as it is, also when it is not an object.
// Written form: two blanks of indentation, members in ascending byte order.
#pragma once

#include <filesystem>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/guarded.h"

namespace sessions {

// The settings session: where the settings live, and the lock every writer
// of the file holds for its whole read-merge-replace, so two saves never lose
// each other's keys.
struct SettingsSession {
  explicit SettingsSession(std::filesystem::path file) : path(std::move(file)) {}

  core::Guarded<std::filesystem::path> path;
  std::mutex file_lock;
};

}  // namespace sessions

namespace settings {

inline constexpr std::string_view kSaveFailed = "Failed to save settings";
// A saved value may hold at most this many levels of arrays and objects, and
// the file's text may not grow past this size.
inline constexpr std::size_t kMaxValueNesting = 64;
inline constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;

// The file under the reading rule.
nlohmann::json read_file(const std::filesystem::path& file);

// The whole text a writer puts into the file.
std::string written_form(const nlohmann::json& value);

// The file's value under the reading rule. Never fails.
std::expected<nlohmann::json, std::string> read_settings(sessions::SettingsSession& session);

// Merges `value` (or its inner "settings" object) into the file at the top
// level and replaces the file through a temporary file of its own beside it
// and a rename. Fails with "Failed to save settings" when the file or the
// value is not an object, when a saved value nests deeper than
// kMaxValueNesting or the text would exceed kMaxSettingsBytes, when the file
// exists but cannot be read, or when the write fails. A file that does not
// parse (or nests deeper than the parser's cap) is moved aside to
// "settings.json.corrupt" before it is replaced. One writer at a time, across
// processes too: "settings.json.lock" beside the file is held throughout.
// Gives the object written.
std::expected<nlohmann::json, std::string> write_settings(sessions::SettingsSession& session, const nlohmann::json& value);

// Sets one top-level member through write_settings (the window keeps its
// bounds this way), so the file has one writer and one way of replacing it.
std::expected<nlohmann::json, std::string> write_setting(sessions::SettingsSession& session, std::string_view key,
                                                         nlohmann::json value);

// The "protectedFolders" entries of the settings file, trimmed, empty ones
// and non-texts left out, in their order.
std::vector<std::string> protected_folders_in(const std::filesystem::path& settings_file);
std::vector<std::string> protected_folders();

// The error text when `path` is a protected folder or inside one, per the
// "protectedFolders" list of the settings file at `settings_file`.
std::optional<std::string> check_protected_folders_in(const std::filesystem::path& settings_file, std::string_view path);

// The same against the user's own settings file, located afresh.
std::optional<std::string> check_protected_folders(std::string_view path);

}  // namespace settings
