// The settings store: one JSON file, "settings.json" in the application-data
// folder, and the session that serves it. The file is the truth and memory a
// cache of it: every reader asks the session, which checks the file's stamp
// (one stat) and reads the file again when another process or a hand edit
// changed it; this process's saves not yet written are laid over what the
// file holds, so every command sees every save asked before it. One writer
// thread of the session merges the saves into the file under its lock, in
// the order they were asked, all saves queued meanwhile in one write.
//
// Reading rule: a missing, unreadable or unparsable file reads as {}; any
// valid JSON value is taken as it is, also when it is not an object. A file
// that exists and cannot be read is never judged by, though: the acts that
// judge by the settings (protected folders) are refused while it stands.
// Written form: two blanks of indentation, members in ascending byte order.
#pragma once

#include <atomic>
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
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/stamped_read.h"

namespace settings {

// One save: the members it carries (each replaces the file's member of that
// key whole) and, for members that are lists or objects of records by key,
// the value the asker changed to make it ("bases": key -> array or object).
// A member with a base of its own kind is merged into the file's value of
// the moment instead (merge_list, merge_keyed), so two writers adding
// entries at once both keep theirs.
struct Save {
  nlohmann::json members = nlohmann::json::object();
  nlohmann::json bases = nlohmann::json::object();
  // The user's word (Preferences' Save) that a file which cannot be read as
  // settings may be set aside and replaced. Without it such a file is left
  // for the user to mend, and the save fails.
  bool replace_unreadable = false;
};

// How a read of the file ended: read (the file's value, {} for a missing
// file), unreadable (corrupt, too long or not accessible: the same on the
// same stamp over kSettleReads reads), or changing (another program kept
// writing it in place through every read).
enum class ReadOutcome { read, unreadable, changing };

// The file under the reading rule, with the stamp of what was read (none
// when the file changed while it was read) and how the read ended. A read
// that fails is tried again, kSettlePause apart, until it holds still:
// blocking, at most about kMostSettleReads * kSettlePause.
struct StampedSettings {
  nlohmann::json value;
  std::optional<platform::StampOrError> stamp;
  ReadOutcome outcome = ReadOutcome::read;
  // Why a file that could not be read was not settings, for the user: "not
  // valid JSON at line 3, column 1", "empty", the system's error text, ...
  std::string why;
};

}  // namespace settings

namespace sessions {

// The settings session: a cache of the file checked against it at every
// read, and the one writer of this process. Other processes (a second
// window, the driver) and the user's editor may write the same file: each
// write of ours merges its saves into what the file holds under
// "settings.json.lock", carrying only the keys the saves carry.
class SettingsSession {
 public:
  // The object written, or kSaveFailed. Given to a save's `done`.
  using Written = std::expected<nlohmann::json, std::string>;
  using Done = std::function<void(const Written&)>;

  // Reads `file` (blocking file I/O: made before the window's loop runs)
  // and starts the writer, whose first work is to remove what earlier
  // writers of ours left behind (settings::remove_stray_temporary_files).
  explicit SettingsSession(std::filesystem::path file);
  // Lets the writer finish every save asked, then joins it.
  ~SettingsSession();
  SettingsSession(const SettingsSession&) = delete;
  SettingsSession& operator=(const SettingsSession&) = delete;

  const std::filesystem::path& file() const { return file_; }

  // The file's content under the reading rule with every save of this
  // process not yet written (and not failed) laid over it. Takes the file's
  // stamp (device, inode, size, times) and reads the file again when it
  // differs from the one last read; never waits on the lock. A file that
  // cannot be read once it holds still (settings::read_file_settled), or
  // that another program keeps writing, leaves the last good read standing
  // ({} before there was one). Any thread.
  std::shared_ptr<const nlohmann::json> value() const;

  // The value as it stands at the call (every save of this process asked
  // before it, none after), handed to `then` once the file has been looked
  // at, on the session's reader thread: the file is read off the caller's
  // thread, so a command on the window's thread never waits for a volume
  // that stalls. When that look finds the file changed by someone else,
  // `then` gets the value read instead. Never blocks (without a reader
  // thread, a process limit, it reads on the caller's thread instead). Any
  // thread. `known` says whether the value may be judged by (knows_file).
  using Read = std::function<void(std::shared_ptr<const nlohmann::json>, bool known)>;
  void read_async(Read then);

  // The value once it may decide a destructive act, reading the file again
  // every kSettlePause until then. It may only while the file, as last
  // looked at, was read whole (or is missing, or was just written by us): a
  // file that exists and does not parse is never judged as empty, nor by
  // what was read of it before (the user may have changed the protections
  // in it), however long it stays so. The refusal text (kSettingsUnreadable)
  // names the file and why it cannot be read, at once when it has rested
  // kQuietBeforeSetAside as it is (a hand edit that broke it), else once
  // `until` comes (kSettingsUnknown while another program keeps writing it).
  // Blocking: never on the window's thread.
  std::expected<std::shared_ptr<const nlohmann::json>, std::string> known_value(
      std::chrono::steady_clock::time_point until) const;

  // Why the file cannot be read as settings (StampedSettings::why), as last
  // looked at; none while it reads (or is missing). Any thread.
  std::optional<std::string> problem() const;

  // `listen` is called with the problem (none once it is gone) each time it
  // changes, at once when the session meets it (a watcher's look, a
  // command's read, our own write that replaced the file). Any thread,
  // never under the session's locks; it must not wait. Replaces the
  // listener before; an empty one removes it.
  using Status = std::function<void(const std::optional<std::string>& problem)>;
  void on_status(Status listen);

  // `listen` is called, with the count of such changes so far, each time
  // the session finds the file holding another value than the one it knew
  // (what another process, a hand edit or another window wrote; never what
  // this process saved). Any thread, never under the session's locks; it
  // must not wait. Replaces the listener before; an empty one removes it.
  using Changed = std::function<void(std::uint64_t changes)>;
  void on_change(Changed listen);

  // Queues `value`'s members (or its inner "settings" object's) for the
  // writer and lays them over the value at once, without reading the file.
  // `bases` (an object, else ignored): for list and object members, the
  // value each was made from (settings::Save).
  // Refused with kSaveFailed, changing nothing, when the members are not an
  // object, a member nests deeper than kMaxValueNesting, the text would pass
  // kMaxSettingsBytes, or there is no writer thread (none could be started:
  // a process limit). Otherwise `done` is called once, on the writer's
  // thread, when the write has ended (it fails when the file holds no
  // object); a failed write takes the save back out of the value. Never
  // waits on the file's lock, never reads the file. Any thread.
  // `replace_unreadable`: settings::Save.
  std::expected<void, std::string> save(const nlohmann::json& value, Done done,
                                        const nlohmann::json& bases = nlohmann::json(),
                                        bool replace_unreadable = false);

  // Waits until every save asked before the call has been written or has
  // failed (and been answered), at most `wait`; meanwhile the writer waits
  // for the file's lock until one kLockWaitStep before the same deadline if
  // it must (one deadline for both), so a save the lock keeps out is
  // answered within the wait. Gives true when all of them were written.
  bool flush(std::chrono::milliseconds wait);

  // The keys of the saves not written: queued, being written, or failed and
  // not saved again since, in byte order; for the log of an end that cannot
  // wait for them. Any thread.
  std::vector<std::string> unsaved_keys() const;

 private:
  struct Queued {
    settings::Save save;
    Done done;
  };
  bool start_writer();
  void run_writer(std::stop_token stop);
  bool start_reader();
  void run_reader(std::stop_token stop);
  void remove_strays();
  void write_queued(std::unique_lock<std::mutex>& hold);
  void fail_queued(std::unique_lock<std::mutex>& hold);
  Written write(const std::vector<settings::Save>& saves, const nlohmann::json& last_good);
  bool take_read(settings::StampedSettings read) const;
  // Whether the value may decide a destructive act (see known_value), with
  // mutex_ held.
  bool knows_file() const;
  void tell_change() const;
  void tell_status(const std::optional<std::string>& problem) const;
  // The file's last known value with the saves being written and queued
  // laid over it. mutex_ held.
  void rebuild_value() const;

  const std::filesystem::path file_;
  mutable std::mutex refresh_mutex_;  // one read of the file at a time
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  mutable std::shared_ptr<const nlohmann::json> value_;  // what readers get
  mutable nlohmann::json on_disk_;                        // the file's value as last read or written
  mutable bool have_good_ = false;                        // on_disk_ is a good read (or our write), not {} for a bad one
  // The file as last looked at was read whole (or missing), or our write
  // replaced it: the value may decide destructive acts.
  mutable bool file_ok_ = false;
  // Why the file as last looked at could not be read; none when it was.
  mutable std::optional<std::string> problem_;
  // What our writer is putting into the file, from just before it replaces
  // the file until on_disk_ has it: a read that meets it meanwhile found our
  // own save, no change of anybody else's.
  std::optional<nlohmann::json> in_flight_;
  // The stamp of the file `on_disk_` was read from; none after our own
  // write or a read that raced a writer, so the next reader reads again.
  mutable std::optional<platform::StampOrError> stamp_;
  // Changed whenever the writer sets `on_disk_`: a read that began before
  // is older than what the writer wrote and is not kept.
  mutable std::uint64_t generation_ = 0;
  std::deque<Queued> queued_;
  std::vector<settings::Save> writing_;  // the saves of the write in progress
  std::set<std::string> failed_keys_;     // of failed writes, until written since
  std::uint64_t asked_ = 0;        // saves accepted so far
  std::uint64_t settled_ = 0;      // saves written or failed so far, in order
  std::uint64_t last_failed_ = 0;  // the number of the last save that failed; 0: none
  bool cleaned_ = false;           // the writer's first work is done
  // The latest end of a flush (steady clock, ns): the writer waits for the
  // lock until then at least.
  std::atomic<std::int64_t> flush_deadline_{0};
  mutable std::mutex listener_mutex_;
  Changed listener_;
  Status status_listener_;
  mutable std::atomic<std::uint64_t> changes_{0};
  std::mutex read_mutex_;
  std::condition_variable_any read_wanted_;
  // An asker of read_async: what it gets, the value when it asked and the
  // count of changes the session had seen then.
  struct Asker {
    Read then;
    std::shared_ptr<const nlohmann::json> asked;
    std::uint64_t changes = 0;
  };
  // The value and whether the session knew the file, taken together.
  struct Judged {
    std::shared_ptr<const nlohmann::json> value;
    bool known = false;
  };
  Judged judged_value() const;
  void answer_read(Asker& asker, const Judged& read) const;
  std::vector<Asker> readers_;  // askers of read_async waiting for the next read
  std::jthread reader_;        // started at the first read_async
  std::jthread writer_;        // last: starts once everything above is made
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
// (a second window, the driver, anything) may hold for ever; longer only
// while a flush (the end of the program) waits for the write.
inline constexpr std::chrono::milliseconds kLockWait{2000};
// The steps of that wait: each step waits for the lock again, so a flush
// that starts meanwhile can move its end.
inline constexpr std::chrono::milliseconds kLockWaitStep{100};
// Where a file that cannot be read as settings is set aside: this name,
// else the first of "<name>.2", "<name>.3", ... that is free, so every such
// file is kept.
inline constexpr std::string_view kSetAsideSuffix = ".corrupt";
// The temporary files our writer makes beside the file ("settings.json",
// platform::kUniqueTempInfix and six letters or digits of mkostemp); one
// left by a writer that ended mid-write is removed by the next session.
inline constexpr std::size_t kTempTailLength = 6;
// A read that finds no settings in the file is tried again kSettlePause
// later, up to kMostSettleReads reads in all; the file is judged unreadable
// once kSettleReads reads in a row failed alike on the same stamp (it holds
// still), and "changing" when it never does.
inline constexpr std::chrono::milliseconds kSettlePause{25};
inline constexpr std::size_t kSettleReads = 3;
inline constexpr std::size_t kMostSettleReads = 10;
// A file that does not parse is set aside by a save only once it was last
// written at least this long ago: a program that writes it in place may
// stop between its truncation and its text for longer than our reads wait
// (a loaded machine), and until then the save fails instead.
inline constexpr std::chrono::seconds kQuietBeforeSetAside{2};
// How long an act that judges by the settings (protected folders) waits for
// the session to know the file (SettingsSession::knows_file) before it is
// refused with kSettingsUnknown: past kQuietBeforeSetAside, so a file that
// stays broken is judged as it is rather than refused.
inline constexpr std::chrono::milliseconds kKnownWait{3000};
inline constexpr std::string_view kSettingsUnknown =
    "The settings file is being written by another program, so the protected folders are not known yet. "
    "Try again in a moment.";
// The refusal of an act that judges by the settings while the file exists
// and cannot be read as settings: the file's path and why (the problem).
std::string unreadable_refusal(const std::filesystem::path& file, std::string_view why);
// How long the end of the program waits for the saves asked before it, the
// wait for the file's lock included: one deadline for all of it.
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

// The three-way merge of a list member: `mine` was made from `base`, and
// the file now holds `current`. Entries the file gained since `base` (not in
// `base`, not in `mine`) come first, in the file's order (the lists are
// newest first), then `mine` without the entries the file lost since `base`.
// Entries compare as whole JSON values.
nlohmann::json merge_list(const nlohmann::json& current, const nlohmann::json& base, const nlohmann::json& mine);

// The three-way merge of an object of records by key (the scan snapshots by
// path): `mine` was made from `base`, and the file now holds `current`. A
// record `mine` added or changed is its; a record it left as in `base` is
// the file's (changed, or removed, meanwhile); a key it dropped goes; keys
// the file gained stay. Records compare as whole JSON values.
nlohmann::json merge_keyed(const nlohmann::json& current, const nlohmann::json& base, const nlohmann::json& mine);

// Lays one save over `settings` (an object) at the top level: each member
// replaces its key whole, except a list (object) member with a list (object)
// base whose key holds a list (object), which merge_list (merge_keyed) merges.
void apply_save(nlohmann::json& settings, const Save& save);

// The writer's end of the lock wait: called again at every step of it.
using LockDeadline = std::function<std::chrono::steady_clock::time_point()>;

// The file's one writer (the session's writer thread calls it): applies
// `saves` in order (apply_save) to what the file holds under
// "settings.json.lock" and replaces it through replace_file_unique, so only
// the keys the saves carry change. A file that cannot be read as settings
// (read_file_settled) fails the save and stays as it is for the user to
// mend, unless a save of the batch may replace it (Save::replace_unreadable)
// and it was last written kQuietBeforeSetAside ago or more: then it is set
// aside and the write starts from `last_good` (the last good read, or null
// for defaults); a file another program is writing at the moment
// (or wrote within kQuietBeforeSetAside) fails the save and is left as it is. Gives the
// object written, or "Failed to save settings". Blocking: waits for the
// lock until `deadline()`. `replacing`, when given, is told the object just
// before it replaces the file, so a reader that meets it there before the
// answer knows it for the writer's own.
std::expected<nlohmann::json, std::string> write_members(
    const std::filesystem::path& file, const std::vector<Save>& saves, const LockDeadline& deadline,
    const nlohmann::json& last_good = nlohmann::json(),
    const std::function<void(const nlohmann::json&)>& replacing = {});

// Whether `name` is one replace_file_unique gives a temporary file beside
// the file named `file_name`: that name, platform::kUniqueTempInfix and six
// letters or digits, nothing else.
bool our_temporary_name(std::string_view name, std::string_view file_name);

// Removes the temporary files beside `file` (and beside its target when it
// is a link) that a writer of ours left when its process ended mid-write: names of our exact shape, regular files of
// the running user, and only when the lock is free at once (a writer holds
// it for as long as its temporary file exists).
void remove_stray_temporary_files(const std::filesystem::path& file);

// Whether the file of `stamp` was last written kQuietBeforeSetAside ago or
// more (a time in the future counts: it was set by hand). An unknown stamp
// or one of a failed look has not rested.
bool rested(const std::optional<platform::StampOrError>& stamp);

// The file read under the reading rule until it holds still (StampedSettings).
StampedSettings read_file_settled(const std::filesystem::path& file);

// The session's value (the file as it is now). Never fails, never waits on
// the file's lock.
std::expected<nlohmann::json, std::string> read_settings(const sessions::SettingsSession& session);

// Saves through the session and waits for the write (SettingsSession::save):
// the object written, or "Failed to save settings" (refused, or the write
// failed: the file or the value is not an object, the file exists but
// cannot be read, another program is writing it at the moment or it does
// not parse and was written within kQuietBeforeSetAside,
// "settings.json.lock" stayed held by another process for kLockWait, or the
// write itself failed, or the file does not parse and `replace_unreadable`
// is not given). With it, a file that does not parse (or nests deeper than
// the parser's cap, or is longer than kMaxSettingsBytes) is moved aside
// (kSetAsideSuffix), with a line in the log naming the copy, and the write
// starts from the session's last good read (defaults when it has none).
// Blocking: never on the window's thread.
std::expected<nlohmann::json, std::string> write_settings(sessions::SettingsSession& session, const nlohmann::json& value,
                                                          const nlohmann::json& bases = nlohmann::json(),
                                                          bool replace_unreadable = false);

// Writes one line to the log: "settings: <when>; not saved: <keys>", the
// keys of SettingsSession::unsaved_keys (for an end that could not wait for
// them).
void log_unsaved(const sessions::SettingsSession& session, std::string_view when);

// The "protectedFolders" entries of `settings` (the session's value),
// trimmed, empty ones and non-texts left out, in their order: what the one
// module that acts on entries judges by (engines/acts/entries.h).
std::vector<std::string> protected_folders(const nlohmann::json& settings);
std::vector<std::string> protected_folders(const sessions::SettingsSession& session);

}  // namespace settings
