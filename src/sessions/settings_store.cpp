#include "sessions/settings_store.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "core/json_limits.h"
#include "core/json_text.h"
#include "core/text.h"
#include "engines/acts/entries.h"
#include "platform/dir_reader.h"
#include "platform/env.h"
#include "platform/file_moves.h"
#include "platform/files.h"
#include "platform/held_path.h"

namespace settings {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

enum class FileState { missing, unreadable, unparsable, too_large, ok, changing };

struct Loaded {
  FileState state = FileState::missing;
  json value = json::object();
  std::optional<platform::StampOrError> stamp;
  std::string why;  // for a file that is not settings: why, for the user
};

// Notes where the parser stops; builds nothing.
class FailAt : public json::json_sax_t {
 public:
  std::optional<std::size_t> at;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    at = position;
    return false;
  }
};

// Where the JSON text first fails, as a line and a column (both from 1,
// the column in bytes), for the user who mends the file by hand.
std::string where_it_fails(std::string_view text) {
  FailAt sax;
  (void)json::sax_parse(text.begin(), text.end(), &sax);
  // The parser counts the byte it stopped at from 1; past the end of the
  // text (it ended too soon) is the place after the last byte.
  const std::size_t stop = sax.at ? std::min(*sax.at, text.size() + 1) : text.size() + 1;
  const std::size_t offset = stop > 0 ? stop - 1 : 0;
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return fmt::format("not valid JSON at line {}, column {}", line, column);
}

bool only_blanks(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool readable(FileState state) { return state == FileState::ok || state == FileState::missing; }

Loaded load(const fs::path& file) {
  // One byte past the cap tells a file the store never wrote.
  platform::StampedRead read = platform::read_stamped(file, kMaxSettingsBytes);
  Loaded out{FileState::missing, json::object(), read.stamp, {}};
  if (!read.text) {
    const bool missing = read.stamp && !*read.stamp && read.stamp->error() == ENOENT;
    if (!missing) {
      out.state = FileState::unreadable;
      out.why = read.text.error();
    }
    return out;
  }
  std::string& text = *read.text;
  if (text.size() > kMaxSettingsBytes) {
    out.state = FileState::too_large;
    out.why = fmt::format("longer than {} bytes", kMaxSettingsBytes);
    return out;
  }
  // nlohmann refuses invalid UTF-8 and trailing text but skips a byte-order
  // mark, which the reading rule counts as not JSON.
  out.state = FileState::unparsable;
  if (only_blanks(text)) {
    out.why = "empty";
    return out;
  }
  if (text.starts_with("\xEF\xBB\xBF")) {
    out.why = "begins with a byte-order mark";
    return out;
  }
  // A file nested past the parser's cap counts as corrupt like any other; a
  // name's byte written as U+DC80 + byte reads back as that byte.
  core::ParsedText parsed = core::parse_capped(text, true);
  if (parsed.value.is_discarded()) {
    out.why = where_it_fails(text);
    return out;
  }
  if (parsed.too_deep) {
    out.why = fmt::format("nested deeper than {} levels", core::kMaxNesting);
    return out;
  }
  if (parsed.lone_surrogate) {
    out.why = "holds a \\u escape of half a character";
    return out;
  }
  out.state = FileState::ok;
  out.value = std::move(parsed.value);
  return out;
}

// Whether the file read was modified within kQuietBeforeSetAside of now
// (or its stamp is not known). Every write sets the time to now, so a file
// caught half written always counts; a time in the future was set by hand.
bool written_lately(const std::optional<platform::StampOrError>& stamp) {
  if (!stamp || !*stamp) return true;
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds((*stamp)->mtime) + std::chrono::nanoseconds((*stamp)->mtime_nsec)));
  const auto age = std::chrono::system_clock::now() - written;
  return age >= std::chrono::system_clock::duration::zero() && age < kQuietBeforeSetAside;
}

// A read that met no settings is judged once the file holds still: another
// program that writes the file in place (truncates it, then fills it) shows
// it empty or half written for a moment, and that moment says nothing about
// the file. The same failure on the same stamp over kSettleReads reads is
// the file's own; a file that keeps changing is "changing".
Loaded load_settled(const fs::path& file) {
  Loaded last = load(file);
  if (readable(last.state)) return last;
  std::size_t alike = 1;
  for (std::size_t read = 1; read < kMostSettleReads; ++read) {
    std::this_thread::sleep_for(kSettlePause);
    Loaded next = load(file);
    if (readable(next.state)) return next;
    const bool same = next.state == last.state && next.stamp && last.stamp && platform::same_stamp(*next.stamp, *last.stamp);
    alike = same ? alike + 1 : 1;
    last = std::move(next);
    if (alike >= kSettleReads) return last;
  }
  return {FileState::changing, json::object(), std::nullopt, "being written by another program"};
}

fs::path with_suffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  out += suffix;
  return out;
}

// The member `key` of the settings, or none when they are not an object or lack it.
const json* member(const json& settings, std::string_view key) {
  if (!settings.is_object()) return nullptr;
  auto it = settings.find(key);
  return it == settings.end() ? nullptr : &*it;
}

}  // namespace

const json& new_members(const json& value) {
  if (value.is_object()) {
    auto it = value.find("settings");
    if (it != value.end() && it->is_object()) return *it;
  }
  return value;
}

namespace {

// Levels of arrays and objects in `value` (0 for a plain value), counted
// without recursion.
std::size_t nesting_of(const json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const json*, std::size_t>> todo{{&value, 0}};
  while (!todo.empty()) {
    auto [at, depth] = todo.back();
    todo.pop_back();
    if (!at->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& item : *at) todo.emplace_back(&item, depth + 1);
  }
  return deepest;
}

}  // namespace

bool members_acceptable(const json& members) {
  if (!members.is_object()) return false;
  for (const auto& [key, item] : members.items())
    if (nesting_of(item) > kMaxValueNesting) return false;
  return true;
}

namespace {

// Moves the file aside under the first free name of kSetAsideSuffix's
// series, never over an earlier copy. Gives the name used.
std::expected<fs::path, std::string> set_aside(const fs::path& file) {
  constexpr int kMostCopies = 10000;
  const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  auto dir = platform::open_dir(folder.string(), true);
  if (!dir) return std::unexpected(platform::os_error_text(dir.error()));
  const std::string name = file.filename().string();
  for (int n = 1; n <= kMostCopies; ++n) {
    std::string aside = name + std::string(kSetAsideSuffix);
    if (n > 1) aside += fmt::format(".{}", n);
    auto moved = platform::rename_noreplace_at(*dir, name, *dir, aside);
    if (moved) return folder / aside;
    if (moved.error() != EEXIST) return std::unexpected(platform::os_error_text(moved.error()));
  }
  return std::unexpected(fmt::format("{} copies kept already", kMostCopies));
}

}  // namespace

namespace {

// Waits for the lock beside `file` until `deadline()`, in steps, so a
// deadline moved later meanwhile (a flush at the end) is kept.
std::expected<platform::FileLock, std::string> wait_for_lock(const fs::path& file, const LockDeadline& deadline) {
  std::string why = platform::os_error_text(EWOULDBLOCK);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline() - std::chrono::steady_clock::now());
    auto held = platform::FileLock::take(with_suffix(file, ".lock"), std::clamp(left, std::chrono::milliseconds(0), kLockWaitStep),
                                         0644);
    if (held) return std::move(*held);
    why = platform::os_error_text(held.error());
    if (held.error() != EWOULDBLOCK || left <= kLockWaitStep) return std::unexpected(why);
  }
}

std::string keys_of(const std::vector<Save>& saves) {
  std::string out;
  for (const auto& save : saves)
    for (const auto& [key, item] : save.members.items()) out += (out.empty() ? "" : ", ") + key;
  return out;
}

}  // namespace

json merge_list(const json& current, const json& base, const json& mine) {
  // Entries are compared by their whole text as we write it: a path's byte
  // that is not UTF-8 is kept (as U+DC80 + byte), never refused or folded.
  auto text_of = [](const json& item) { return core::json_value_text(item); };
  auto texts = [&](const json& list) {
    std::unordered_set<std::string> out;
    for (const auto& item : list) out.insert(text_of(item));
    return out;
  };
  const auto in_current = texts(current);
  const auto in_base = texts(base);
  const auto in_mine = texts(mine);
  json out = json::array();
  for (const auto& item : current) {
    const std::string text = text_of(item);
    if (!in_base.contains(text) && !in_mine.contains(text)) out.push_back(item);
  }
  for (const auto& item : mine) {
    const std::string text = text_of(item);
    if (!in_base.contains(text) || in_current.contains(text)) out.push_back(item);
  }
  return out;
}

json merge_keyed(const json& current, const json& base, const json& mine) {
  json out = json::object();
  // Records the file gained or kept that this save did not touch.
  for (const auto& [key, record] : current.items())
    if (!base.contains(key) && !mine.contains(key)) out[key] = record;
  for (const auto& [key, record] : mine.items()) {
    auto was = base.find(key);
    const bool untouched = was != base.end() && core::json_value_text(*was) == core::json_value_text(record);
    if (!untouched) {
      out[key] = record;
    } else if (auto now = current.find(key); now != current.end()) {
      out[key] = *now;  // the file's record, changed meanwhile or not
    }
  }
  return out;
}

void apply_save(json& settings, const Save& save) {
  for (const auto& [key, item] : save.members.items()) {
    const json* base = save.bases.is_object() && save.bases.contains(key) ? &save.bases.at(key) : nullptr;
    auto at = settings.find(key);
    if (base && base->is_array() && item.is_array() && at != settings.end() && at->is_array())
      *at = merge_list(*at, *base, item);
    else if (base && base->is_object() && item.is_object() && at != settings.end() && at->is_object())
      *at = merge_keyed(*at, *base, item);
    else
      settings[key] = item;
  }
}

std::expected<json, std::string> write_members(const fs::path& file, const std::vector<Save>& saves,
                                               const LockDeadline& deadline, const json& last_good,
                                               const std::function<void(const json&)>& replacing) {
  const std::string failed(kSaveFailed);
  for (const auto& save : saves)
    if (!members_acceptable(save.members)) return std::unexpected(failed);
  std::error_code ec;
  fs::create_directories(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
  // Other processes (a second window, the driver) write the same file: the
  // lock beside it spans the whole read-merge-replace. One that keeps it
  // fails this write, never holds it up for good.
  auto across_processes = wait_for_lock(file, deadline);
  if (!across_processes) {
    spdlog::warn("settings: {} save(s) not written ({}): {} stayed locked by another process: {}", saves.size(),
                 keys_of(saves), file.string(), across_processes.error());
    return std::unexpected(failed);
  }

  // A settings file that is a link (kept in a folder of the user's own)
  // stays one: its target is read, set aside and replaced, beside itself.
  auto target = platform::link_target(file);
  if (!target) {
    spdlog::warn("settings: {} save(s) not written ({}): the link {} cannot be followed: {}", saves.size(),
                 keys_of(saves), file.string(), platform::os_error_text(target.error()));
    return std::unexpected(failed);
  }
  // What the file holds now, whoever wrote it: only the keys these saves
  // carry change.
  Loaded current = load_settled(*target);
  if (current.state == FileState::changing) {
    // Written in place by another program at this moment: writing over it
    // would lose its write, and setting it aside would lose the user's file.
    spdlog::warn("settings: {} save(s) not written ({}): {} is being written by another program", saves.size(),
                 keys_of(saves), file.string());
    return std::unexpected(failed);
  }
  if (current.state == FileState::unreadable) return std::unexpected(failed);
  const bool set_aside_first = current.state == FileState::unparsable || current.state == FileState::too_large;
  if (set_aside_first && written_lately(current.stamp)) {
    // Still being written, however still it held for our reads (its writer
    // may wait for the processor): set aside only once it has rested.
    spdlog::warn("settings: {} save(s) not written ({}): {} does not parse and was written less than {} s ago",
                 saves.size(), keys_of(saves), file.string(), kQuietBeforeSetAside.count());
    return std::unexpected(failed);
  }
  if (set_aside_first && std::none_of(saves.begin(), saves.end(), [](const Save& s) { return s.replace_unreadable; })) {
    // The user's file, broken (a hand edit): theirs to mend, or to replace
    // from Preferences. A save made on the way (the window's place, the scan
    // history) never replaces it with what was read before, or with nothing.
    spdlog::warn("settings: {} save(s) not written ({}): {} cannot be read ({}); it is kept for the user to mend",
                 saves.size(), keys_of(saves), file.string(), current.why);
    return std::unexpected(failed);
  }
  // A file that cannot be read as settings is replaced by what was read of
  // it last (its protections included), not by nothing.
  if (set_aside_first && last_good.is_object()) current.value = last_good;
  if (!current.value.is_object()) return std::unexpected(failed);
  for (const auto& save : saves) apply_save(current.value, save);

  std::string text = written_form(current.value);
  if (text.size() > kMaxSettingsBytes) return std::unexpected(failed);
  // Keep a file we could not read as settings (corrupt, or too long to be
  // ours): the user may want it back, and so every such file is kept. The
  // write starts from the last good read (defaults when there was none).
  if (set_aside_first) {
    auto aside = set_aside(*target);
    if (!aside) {
      spdlog::error("settings: {} could not be read as settings and could not be set aside: {}", file.string(),
                    aside.error());
      return std::unexpected(failed);
    }
    spdlog::warn("settings: {} could not be read as settings ({}); kept as {}, starting from {}", file.string(),
                 current.state == FileState::too_large ? "too long" : "not valid JSON", aside->string(),
                 last_good.is_object() ? "the last good read" : "defaults");
  }
  if (replacing) replacing(current.value);
  if (!platform::replace_file_unique(*target, text)) return std::unexpected(failed);
  return std::move(current.value);
}

bool our_temporary_name(std::string_view name, std::string_view file_name) {
  const std::string prefix = std::string(file_name) + std::string(platform::kUniqueTempInfix);
  if (!name.starts_with(prefix) || name.size() != prefix.size() + kTempTailLength) return false;
  // mkostemp's letters: ASCII letters and digits only.
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

void remove_stray_temporary_files(const fs::path& file) {
  // A writer of another process holds the lock while its temporary file
  // exists: with the lock held here, every one left is a writer's that died.
  // Taken without waiting; when it is busy the next start looks again.
  auto held = platform::FileLock::acquire(with_suffix(file, ".lock"), std::chrono::milliseconds(0));
  if (!held) return;
  const auto remove_beside = [](const fs::path& written) {
    const fs::path at = written.parent_path().empty() ? fs::path(".") : written.parent_path();
    const std::string written_name = written.filename().string();
    const auto removed = entries::remove_own_files(
        at, [&](std::string_view name) { return our_temporary_name(name, written_name); });
    for (const auto& name : removed)
      spdlog::info("settings: removed {}, left by a write that did not end", (at / name).string());
  };
  remove_beside(file);
  // A linked settings file is written beside its target, under the same
  // lock: a writer that died there left its temporary file in that folder.
  if (auto target = platform::link_target(file); target && *target != file) remove_beside(*target);
}

bool rested(const std::optional<platform::StampOrError>& stamp) { return stamp && *stamp && !written_lately(stamp); }

StampedSettings read_file_settled(const fs::path& file) {
  Loaded loaded = load_settled(file);
  ReadOutcome outcome = ReadOutcome::read;
  if (loaded.state == FileState::changing) outcome = ReadOutcome::changing;
  else if (!readable(loaded.state)) outcome = ReadOutcome::unreadable;
  return {std::move(loaded.value), loaded.stamp, outcome, std::move(loaded.why)};
}

json read_file(const fs::path& file) { return load(file).value; }

bool tray_disabled(const json& settings) {
  const json* value = member(settings, kDisableTrayKey);
  return value && value->is_boolean() && value->get<bool>();
}

StartupSettings startup_settings(const json& settings) {
  StartupSettings out;
  out.tray_disabled = tray_disabled(settings);
  if (const json* bounds = member(settings, kWindowBoundsKey)) out.window_bounds = *bounds;
  if (const json* theme = member(settings, kThemeKey); theme && theme->is_string()) out.theme = theme->get<std::string>();
  return out;
}

std::string written_form(const json& value) { return core::json_value_text(value, 2); }

std::expected<json, std::string> read_settings(const sessions::SettingsSession& session) { return *session.value(); }

std::string unreadable_refusal(const fs::path& file, std::string_view why) {
  return fmt::format(
      "The settings file {} cannot be read ({}), so the protected folders are not known. Mend the file, or save from "
      "Preferences to replace it, then try again.",
      file.string(), why);
}

std::expected<json, std::string> write_settings(sessions::SettingsSession& session, const json& value, const json& bases,
                                                bool replace_unreadable) {
  std::mutex mutex;
  std::condition_variable ended;
  std::optional<sessions::SettingsSession::Written> result;
  auto asked = session.save(value, [&](const sessions::SettingsSession::Written& written) {
    std::lock_guard hold(mutex);
    result = written;
    ended.notify_all();
  }, bases, replace_unreadable);
  if (!asked) return std::unexpected(asked.error());
  std::unique_lock hold(mutex);
  ended.wait(hold, [&] { return result.has_value(); });
  return *result;
}

void log_unsaved(const sessions::SettingsSession& session, std::string_view when) {
  std::string list;
  for (const auto& key : session.unsaved_keys()) list += (list.empty() ? "" : ", ") + key;
  spdlog::warn("settings: {}; not saved: {}", when, list.empty() ? "(no key named)" : list);
}

std::vector<std::string> protected_folders(const json& settings) {
  std::vector<std::string> out;
  const json* list = member(settings, kProtectedFoldersKey);
  if (!list || !list->is_array()) return out;
  for (const auto& item : *list) {
    if (!item.is_string()) continue;
    std::string entry(text::trim_unicode_ws(item.get_ref<const std::string&>()));
    if (!entry.empty()) out.push_back(std::move(entry));
  }
  return out;
}

std::vector<std::string> protected_folders(const sessions::SettingsSession& session) {
  return protected_folders(*session.value());
}

}  // namespace settings
