#include "sessions/settings_store.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/app_info.h"
#include "core/json_limits.h"
#include "core/json_text.h"
#include "core/text.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace sessions {

SettingsSession::Turn SettingsSession::take_turn() {
  std::lock_guard hold(turn_mutex_);
  return Turn(this, next_turn_++);
}

void SettingsSession::Turn::wait() {
  std::unique_lock hold(session_->turn_mutex_);
  session_->turn_changed_.wait(hold, [this] { return session_->serving_ == number_; });
}

SettingsSession::Turn::~Turn() {
  if (!session_) return;
  wait();
  {
    std::lock_guard hold(session_->turn_mutex_);
    ++session_->serving_;
  }
  session_->turn_changed_.notify_all();
}

}  // namespace sessions

namespace settings {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

enum class FileState { missing, unreadable, unparsable, too_large, ok };

struct Loaded {
  FileState state = FileState::missing;
  json value = json::object();
};

Loaded load(const fs::path& file) {
  std::error_code ec;
  auto status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return {FileState::missing, json::object()};
  if (!fs::is_regular_file(status)) return {FileState::unreadable, json::object()};
  // One byte past the cap tells a file the store never wrote.
  auto read = platform::read_file_head(file, kMaxSettingsBytes + 1);
  if (!read) return {FileState::unreadable, json::object()};
  std::string& text = *read;
  if (text.size() > kMaxSettingsBytes) return {FileState::too_large, json::object()};
  // nlohmann refuses invalid UTF-8 and trailing text but skips a byte-order
  // mark, which the reading rule counts as not JSON.
  if (text.starts_with("\xEF\xBB\xBF")) return {FileState::unparsable, json::object()};
  // A file nested past the parser's cap counts as corrupt like any other; a
  // name's byte written as U+DC80 + byte reads back as that byte.
  core::ParsedText parsed = core::parse_capped(text, true);
  if (parsed.value.is_discarded() || parsed.too_deep || parsed.lone_surrogate)
    return {FileState::unparsable, json::object()};
  return {FileState::ok, std::move(parsed.value)};
}

// The members a save merges: an inner "settings" object when there is one, else the value itself.
const json& new_members(const json& value) {
  if (value.is_object()) {
    auto it = value.find("settings");
    if (it != value.end() && it->is_object()) return *it;
  }
  return value;
}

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

StartupSettings read_startup_settings(const fs::path& file) { return startup_settings(read_file(file)); }

std::string written_form(const json& value) { return core::json_value_text(value, 2); }

std::expected<json, std::string> read_settings(sessions::SettingsSession& session) { return read_file(session.path.get()); }

std::expected<json, std::string> write_settings(sessions::SettingsSession& session, const json& value) {
  return write_settings(session, value, session.take_turn());
}

std::expected<json, std::string> write_settings(sessions::SettingsSession& session, const json& value,
                                                sessions::SettingsSession::Turn turn) {
  const json& members = new_members(value);
  if (!members.is_object()) return std::unexpected(std::string(kSaveFailed));
  for (const auto& [key, item] : members.items()) {
    if (nesting_of(item) > kMaxValueNesting) return std::unexpected(std::string(kSaveFailed));
  }
  fs::path file = session.path.get();
  turn.wait();
  std::error_code ec;
  fs::create_directories(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec);
  // Other processes (a second window, the driver) write the same file: the
  // lock beside it spans the whole read-merge-replace. One that keeps it
  // fails this save, never holds it up for good.
  auto across_processes = platform::FileLock::acquire(with_suffix(file, ".lock"), kLockWait);
  if (!across_processes) {
    spdlog::warn("settings: {} stayed locked by another process: {}", file.string(), across_processes.error());
    return std::unexpected(std::string(kSaveFailed));
  }

  Loaded current = load(file);
  if (current.state == FileState::unreadable) return std::unexpected(std::string(kSaveFailed));
  if (!current.value.is_object() || !members.is_object()) return std::unexpected(std::string(kSaveFailed));
  for (const auto& [key, item] : members.items()) current.value[key] = item;

  std::string text = written_form(current.value);
  if (text.size() > kMaxSettingsBytes) return std::unexpected(std::string(kSaveFailed));
  // Keep a file we could not read as settings (corrupt, or too long to be
  // ours): the user may want it back. The save starts from defaults.
  if (current.state == FileState::unparsable || current.state == FileState::too_large) {
    const fs::path aside = with_suffix(file, kSetAsideSuffix);
    fs::rename(file, aside, ec);
    if (ec) return std::unexpected(std::string(kSaveFailed));
    spdlog::warn("settings: {} could not be read as settings ({}); moved to {}, starting from defaults",
                 file.string(), current.state == FileState::too_large ? "too long" : "not valid JSON", aside.string());
  }
  if (!platform::replace_file_unique(file, text)) return std::unexpected(std::string(kSaveFailed));
  return std::move(current.value);
}

std::expected<json, std::string> write_setting(sessions::SettingsSession& session, std::string_view key, json value) {
  json members = json::object();
  members[std::string(key)] = std::move(value);
  return write_settings(session, members);
}

namespace {

// Components of a path for the protected-folder test: "." and ".." resolved,
// repeated and trailing separators dropped, lower-cased.
std::vector<std::string> folded_components(const fs::path& p) {
  std::vector<std::string> parts;
  for (const auto& part : fs::path(platform::utf8_lower(p.string())).lexically_normal()) {
    if (part.empty() || part == ".") continue;
    parts.push_back(part.string());
  }
  return parts;
}

bool is_prefix(const std::vector<std::string>& entry, const std::vector<std::string>& path) {
  return entry.size() <= path.size() && std::equal(entry.begin(), entry.end(), path.begin());
}

// The spellings a path is judged by: as written, and with links resolved where they exist.
std::vector<std::vector<std::string>> spellings(std::string_view text) {
  fs::path p{std::string(text)};
  std::vector<std::vector<std::string>> out{folded_components(p)};
  std::error_code ec;
  fs::path real = fs::weakly_canonical(p, ec);
  if (!ec && !real.empty()) out.push_back(folded_components(real));
  return out;
}

}  // namespace

std::vector<std::string> protected_folders_in(const fs::path& settings_file) {
  std::vector<std::string> out;
  json value = read_file(settings_file);
  const json* list = member(value, kProtectedFoldersKey);
  if (!list || !list->is_array()) return out;
  for (const auto& item : *list) {
    if (!item.is_string()) continue;
    std::string entry(text::trim_unicode_ws(item.get_ref<const std::string&>()));
    if (!entry.empty()) out.push_back(std::move(entry));
  }
  return out;
}

std::vector<std::string> protected_folders() { return protected_folders_in(core::settings_file_path()); }

std::optional<std::string> check_protected_folders(std::string_view path, const std::vector<std::string>& entries) {
  auto path_forms = spellings(path);
  for (const auto& entry : entries) {
    for (const auto& entry_form : spellings(entry)) {
      if (entry_form.empty()) continue;
      for (const auto& path_form : path_forms)
        if (is_prefix(entry_form, path_form))
          return fmt::format("{} is inside a protected folder ({}). Remove the protection in Settings first.", path, entry);
    }
  }
  return std::nullopt;
}

std::optional<std::string> check_protected_folders_in(const fs::path& settings_file, std::string_view path) {
  return check_protected_folders(path, protected_folders_in(settings_file));
}

std::optional<std::string> check_protected_folders(std::string_view path) {
  return check_protected_folders_in(core::settings_file_path(), path);
}

}  // namespace settings
