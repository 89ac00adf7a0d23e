#include "engines/trash/restore_journal.h"

#include <algorithm>
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "platform/uri_text.h"

namespace trash {
namespace {

constexpr std::string_view kHeader = "[Vantorel Restore]";
constexpr std::string_view kPendingSuffix = ".new";

using Keys = std::map<std::string, std::string, std::less<>>;

std::string esc(std::string_view text) { return platform::uri_escape(text, "/"); }

bool number(const Keys& keys, std::string_view key, std::uint64_t& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return false;
  const auto& v = it->second;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size() && !v.empty();
}

std::optional<std::uint64_t> optional_number(const Keys& keys, std::string_view key) {
  std::uint64_t n = 0;
  if (!number(keys, key, n)) return std::nullopt;
  return n;
}

bool text(const Keys& keys, std::string_view key, std::string& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return false;
  auto raw = platform::uri_unescape(it->second);
  if (!raw || raw->find('\0') != std::string::npos) return false;
  out = std::move(*raw);
  return true;
}

bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A journal of an earlier version names no step: it was either placed
// (finished from there) or not (taken back from the copy).
std::optional<RestoreStep> step_of(const Keys& keys) {
  auto it = keys.find("Step");
  if (it == keys.end()) return keys.contains("Placed") ? RestoreStep::clear_old : RestoreStep::copy_in;
  for (std::size_t i = 0; i < kStepNames.size(); ++i)
    if (kStepNames[i] == it->second) return static_cast<RestoreStep>(i);
  return std::nullopt;
}

}  // namespace

std::string journal_text(const RestoreJournal& j) {
  std::string out = fmt::format(
      "{}\nStep={}\nSeconds={}\nItem={}\nAside={}\nItemDevice={}\nItemInode={}\nFolder={}\nFolderDevice={}\n"
      "FolderInode={}\nFolderVolume={}\nLeaf={}\n",
      kHeader, kStepNames[static_cast<std::size_t>(j.step)], j.seconds, esc(j.item), esc(j.aside), j.item_device,
      j.item_inode, esc(j.folder), j.folder_device, j.folder_inode, j.folder_volume, esc(j.leaf));
  if (j.old_inode) out += fmt::format("OldInode={}\n", *j.old_inode);
  if (!j.temp.empty()) out += fmt::format("Temp={}\n", esc(j.temp));
  if (j.temp_inode) out += fmt::format("TempInode={}\n", *j.temp_inode);
  if (j.copy_inode) out += fmt::format("CopyInode={}\n", *j.copy_inode);
  return out;
}

std::optional<RestoreJournal> parse_journal(std::string_view all) {
  if (!all.starts_with(kHeader) || !all.ends_with('\n')) return std::nullopt;
  Keys keys;
  std::size_t at = kHeader.size() + 1;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    std::string_view line = all.substr(at, end - at);
    at = end + 1;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    keys.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  RestoreJournal j;
  auto step = step_of(keys);
  if (!step) return std::nullopt;
  j.step = *step;
  if (!text(keys, "Item", j.item) || !text(keys, "Aside", j.aside) || !number(keys, "ItemDevice", j.item_device) ||
      !number(keys, "ItemInode", j.item_inode) || !text(keys, "Folder", j.folder) ||
      !number(keys, "FolderDevice", j.folder_device) || !number(keys, "FolderInode", j.folder_inode))
    return std::nullopt;
  (void)number(keys, "Seconds", j.seconds);
  (void)number(keys, "FolderVolume", j.folder_volume);
  if (keys.contains("Leaf") && !text(keys, "Leaf", j.leaf)) return std::nullopt;
  if (keys.contains("Temp") && !text(keys, "Temp", j.temp)) return std::nullopt;
  j.old_inode = optional_number(keys, "OldInode");
  j.temp_inode = optional_number(keys, "TempInode");
  j.copy_inode = optional_number(keys, "CopyInode");
  if (!plain_name(j.item) || !plain_name(j.aside) || !j.aside.starts_with(kAsidePrefix) || !j.folder.starts_with('/'))
    return std::nullopt;
  if (!j.leaf.empty() && !plain_name(j.leaf)) return std::nullopt;
  if (!j.temp.empty() && (!plain_name(j.temp) || !j.temp.starts_with(kAsidePrefix))) return std::nullopt;
  return j;
}

bool journal_name(std::string_view name, bool pending) {
  if (pending) {
    if (!name.ends_with(kPendingSuffix)) return false;
    name.remove_suffix(kPendingSuffix.size());
  }
  if (!name.starts_with(kAsidePrefix) || !name.ends_with(kJournalSuffix)) return false;
  std::string_view middle = name.substr(kAsidePrefix.size(), name.size() - kAsidePrefix.size() - kJournalSuffix.size());
  const std::size_t dash = middle.find('-');
  return dash != std::string_view::npos && digits(middle.substr(0, dash)) && digits(middle.substr(dash + 1));
}

bool journal_start(std::string_view text) {
  return text.starts_with(kHeader) || kHeader.starts_with(text);
}

}  // namespace trash
