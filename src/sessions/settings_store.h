// The settings store: one JSON file, "settings.json" in the application-data
// folder, and the session that serves it. The session reads the file once,
// when it is made, and keeps its value in memory: every reader asks the
// session and answers at once, and a save changes that value before it is
// answered, so every command sees every save asked before it. One writer
// thread of the session writes the saves through to the file, in the order
// they were asked, all saves queued meanwhile in one write.
//
// Reading rule: a missing, unreadable or unparsable file reads as {}; any
// valid JSON value is taken as it is, also when it is not an object.
// Written form: two blanks of indentation, members in ascending byte order.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace sessions {

// The settings session: the file's value in memory and the one writer that
// keeps the file up to date with it. Other processes (a second window, the
// driver) may write the same file: each write merges the saves into what the
// file holds under "settings.json.lock", and the value in memory then takes
// what the file held besides.
class SettingsSession {
 public:
  // The object written, or kSaveFailed. Given to a save's `done`.
  using Written = std::expected<nlohmann::json, std::string>;
  using Done = std::function<void(const Written&)>;

  // Reads `file` once (blocking file I/O: made before the window's loop
  // runs) and starts the writer, whose first work is to remove what earlier
  // writers of ours left behind (settings::remove_stray_temporary_files).
  explicit SettingsSession(std::filesystem::path file);
  // Lets the writer finish every save asked, then joins it.
  ~SettingsSession();
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // The value under the reading rule, with every save asked so far (that
  // has not failed) in it. Never waits on the file. Any thread.
  std::shared_ptr<const nlohmann::json> value() const;

  // Merges `value` (or its inner "settings" object) into the value in
  // memory at once and queues its write. Refused with kSaveFailed, changing
  // nothing, when the members or the settings are not an object, a member
  // nests deeper than kMaxValueNesting, or the text would pass
  // kMaxSettingsBytes. Otherwise `done` is called once, on the writer's
  // thread, when the write has ended; a failed write takes the save back
  // out of the value in memory. Never waits on the file. Any thread.
  std::expected<void, std::string> save(const nlohmann::json& value, Done done);

  // Waits until every save asked before the call has been written or has
  // failed, at most `wait`. Gives true when all of them were written.
  bool flush(std::chrono::milliseconds wait);

 private:
  struct Queued {
    nlohmann::json members;
    Done done;
  };
  void run_writer(std::stop_token stop);
  void remove_strays();
  void write_queued(std::unique_lock<std::mutex>& hold);
  Written write(const nlohmann::json& members, std::size_t saves);
  // The file's last known value with every queued save merged in. mutex_ held.
  void rebuild_value();

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  std::shared_ptr<const nlohmann::json> value_;  // what readers get
  nlohmann::json on_disk_;                        // the file's value as last read or written
  std::deque<Queued> queued_;
  std::uint64_t asked_ = 0;    // saves accepted so far
  std::uint64_t settled_ = 0;  // saves written or failed so far, in order
  std::uint64_t last_failed_ = 0;  // the number of the last save that failed; 0: none
  bool cleaned_ = false;           // the writer's first work is done
  std::mutex inline_turn_;         // one save at a time written by its asker, when there is no writer
  std::jthread writer_;            // last: starts once everything above is made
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
// Where a file that cannot be read as settings is set aside: this name,
// else the first of "<name>.2", "<name>.3", ... that is free, so every such
// file is kept.
inline constexpr std::string_view kSetAsideSuffix = ".corrupt";
// The temporary files our writers make beside the file ("settings.json.tmp."
// and six characters of mkostemp); one left by a writer that ended mid-write
// is removed by the next session.
inline constexpr std::string_view kTempInfix = ".tmp.";
inline constexpr std::size_t kTempTailLength = 6;
// How long the end of the program waits for the saves asked before it: the
// write in progress and one more for everything queued behind it, each
// waiting at most kLockWait for the lock, with room for the writes.
inline constexpr std::chrono::milliseconds kExitSaveWait{5000};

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

// What the window needs of the settings as it starts, taken from one value
// of the session, so the window, the web view and the tray start alike.
struct StartupSettings {
  bool tray_disabled = false;
  // The saved "window_bounds" as stored, null when there is none; the
  // window's bounds reader (bounds::parse_bounds) judges it.
  nlohmann::json window_bounds;
  // The saved "theme" text; empty when there is none or it is not a text.
  std::string theme;
};

// The snapshot of `settings`, the value under the reading rule; defaults for
// every key when it is not an object.
StartupSettings startup_settings(const nlohmann::json& settings);

// The file under the reading rule. Texts may hold bytes of names that are
// not UTF-8 (a path of the scan history): the file keeps them in the wire
// form (U+DC80 + byte), the value as the raw bytes. The session's own read;
// tests read what was written with it.
nlohmann::json read_file(const std::filesystem::path& file);

// The whole text a writer puts into the file: two blanks of indentation,
// a name's byte that is not UTF-8 as the lone surrogate U+DC80 + byte.
std::string written_form(const nlohmann::json& value);

// The members a save merges: an inner "settings" object when there is one,
// else the value itself (unwrapped once).
const nlohmann::json& new_members(const nlohmann::json& value);

// Whether `members` may be saved: an object whose members nest at most
// kMaxValueNesting levels.
bool members_acceptable(const nlohmann::json& members);

// The file's one writer (the session's writer thread calls it): merges
// `members` (the saves of one write, `saves` of them, for the log) into the
// file at the top level under "settings.json.lock" and replaces it through
// replace_file_unique. Gives the object written, or "Failed to save
// settings". Blocking, up to kLockWait for the lock.
std::expected<nlohmann::json, std::string> write_members(const std::filesystem::path& file,
                                                         const nlohmann::json& members, std::size_t saves);

// Removes the temporary files beside `file` that a writer of ours left when
// its process ended mid-write (kTempInfix names), when the lock is free at
// once: a writer holds it for as long as its temporary file exists.
void remove_stray_temporary_files(const std::filesystem::path& file);

// The session's value. Never fails, never waits on the file.
std::expected<nlohmann::json, std::string> read_settings(const sessions::SettingsSession& session);

// Saves through the session and waits for the write (SettingsSession::save):
// the object written, or "Failed to save settings" (refused, or the write
// failed: the file or the value is not an object, the file exists but
// cannot be read, "settings.json.lock" stayed held by another process for
// kLockWait, or the write itself failed). A file that does not parse (or
// nests deeper than the parser's cap, or is longer than kMaxSettingsBytes)
// is moved aside (kSetAsideSuffix), with a line in the log naming the copy,
// and the write starts from defaults. Blocking: never on the window's thread.
std::expected<nlohmann::json, std::string> write_settings(sessions::SettingsSession& session, const nlohmann::json& value);

// The "protectedFolders" entries of `settings` (the session's value),
// trimmed, empty ones and non-texts left out, in their order.
std::vector<std::string> protected_folders(const nlohmann::json& settings);
std::vector<std::string> protected_folders(const sessions::SettingsSession& session);

// The error text when `path` is a protected folder or inside one, against
// `entries`, a list protected_folders() gave: a command that guards several
// paths, or checks one path twice over, takes the list once.
std::optional<std::string> check_protected_folders(std::string_view path, const std::vector<std::string>& entries);

}  // namespace settings
