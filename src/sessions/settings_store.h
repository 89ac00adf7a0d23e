// The settings store: one JSON file, "settings.json" in the application-data
// folder. There is no cache: every reader reads the file again and every
// writer reads, merges and replaces it. The window reads what it starts with
// once, as one snapshot (StartupSettings).
//
// Reading rule: a missing, unreadable or unparsable file reads as {}; any
// valid JSON value is taken as it is, also when it is not an object.
// Written form: two blanks of indentation, members in ascending byte order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/guarded.h"

namespace sessions {

// The settings session: where the settings live, and the turns its writers
// take, one at a time for the whole read-merge-replace, so two saves never
// lose each other's keys and land in the order they were asked for.
class SettingsSession {
 public:
  explicit SettingsSession(std::filesystem::path file) : path(std::move(file)) {}
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

  // A writer's place in the queue, taken when the write is asked for (a
  // save that runs later on the pool takes it on the asking thread).
  // wait() blocks until every earlier turn has ended; the turn ends when the
  // object goes away, which first waits for it to come. Move-only.
  class Turn {
   public:
    Turn(Turn&& other) noexcept : session_(std::exchange(other.session_, nullptr)), number_(other.number_) {}
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();
    void wait();

   private:
    friend class SettingsSession;
    Turn(SettingsSession* session, std::uint64_t number) : session_(session), number_(number) {}
    SettingsSession* session_;
    std::uint64_t number_;
  };
  Turn take_turn();

  core::Guarded<std::filesystem::path> path;

 private:
  std::mutex turn_mutex_;
  std::condition_variable turn_changed_;
  std::uint64_t next_turn_ = 0;  // the number the next take_turn gives
  std::uint64_t serving_ = 0;    // the turn that may write now
};

}  // namespace sessions

namespace settings {

inline constexpr std::string_view kSaveFailed = "Failed to save settings";
// A saved value may hold at most this many levels of arrays and objects, and
// the file's text may not grow past this size; a longer file was not written
// by the store and is read as corrupt.
inline constexpr std::size_t kMaxValueNesting = 64;
inline constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
// How long a writer waits for "settings.json.lock", which another process
// (a second window, the driver, anything) may hold for ever.
inline constexpr std::chrono::milliseconds kLockWait{2000};
// Where a file that cannot be read as settings is set aside.
inline constexpr std::string_view kSetAsideSuffix = ".corrupt";

// Keys of the file that the window and the store read by name (the page
// writes these and many more). Each is taken from the file by one function
// here, which every user of the key goes through.
inline constexpr std::string_view kDisableTrayKey = "disable_tray";
inline constexpr std::string_view kWindowBoundsKey = "window_bounds";
inline constexpr std::string_view kThemeKey = "theme";
inline constexpr std::string_view kProtectedFoldersKey = "protectedFolders";

// Whether "disable_tray" hides the tray. The page writes a boolean: only
// true hides it; any other value, no key, or settings that are not an object
// leave the tray shown. `settings` is the file's value under the reading rule.
bool tray_disabled(const nlohmann::json& settings);

// What the window needs of the settings as it starts, taken from one read of
// the file, so the window, the web view and the tray start from the same
// file.
struct StartupSettings {
  bool tray_disabled = false;
  // The saved "window_bounds" as stored, null when there is none; the
  // window's bounds reader (bounds::parse_bounds) judges it.
  nlohmann::json window_bounds;
  // The saved "theme" text; empty when there is none or it is not a text.
  std::string theme;
};

// The snapshot of `settings`, the file's value under the reading rule;
// defaults for every key when it is not an object.
StartupSettings startup_settings(const nlohmann::json& settings);

// The snapshot of the file at `file`, read once. Blocking file I/O: the
// window calls it once, before its loop runs.
StartupSettings read_startup_settings(const std::filesystem::path& file);

// The file under the reading rule. Texts may hold bytes of names that are
// not UTF-8 (a path of the scan history): the file keeps them in the wire
// form (U+DC80 + byte), the value as the raw bytes.
nlohmann::json read_file(const std::filesystem::path& file);

// The whole text a writer puts into the file: two blanks of indentation,
// a name's byte that is not UTF-8 as the lone surrogate U+DC80 + byte.
std::string written_form(const nlohmann::json& value);

// The file's value under the reading rule. Never fails.
std::expected<nlohmann::json, std::string> read_settings(sessions::SettingsSession& session);

// Merges `value` (or its inner "settings" object) into the file at the top
// level and replaces the file through a temporary file of its own beside it
// and a rename. Fails with "Failed to save settings" when the file or the
// value is not an object, when a saved value nests deeper than
// kMaxValueNesting or the text would exceed kMaxSettingsBytes, when the file
// exists but cannot be read, when "settings.json.lock" stays held by another
// process for kLockWait, or when the write fails. A file that does not parse
// (or nests deeper than the parser's cap, or is longer than
// kMaxSettingsBytes) is moved aside to "settings.json.corrupt", with a line
// in the log, and the save starts from defaults. One writer at a time, across
// processes too: the lock beside the file is held throughout. Blocking (up to
// kLockWait and the turns before it): never on the window's thread. Gives the
// object written.
std::expected<nlohmann::json, std::string> write_settings(sessions::SettingsSession& session, const nlohmann::json& value);
// The same in a turn taken earlier.
std::expected<nlohmann::json, std::string> write_settings(sessions::SettingsSession& session, const nlohmann::json& value,
                                                          sessions::SettingsSession::Turn turn);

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

// The same against `entries`, a list protected_folders() read: a command
// that guards several paths, or checks one path twice over, reads it once.
std::optional<std::string> check_protected_folders(std::string_view path, const std::vector<std::string>& entries);

}  // namespace settings
