#include "engines/trash/restore_journal.h"

#include <charconv>
#include <map>

#include <fmt/format.h>

#include "platform/uri_text.h"

namespace trash {
namespace {

constexpr std::string_view kHeader = "[Vantorel Restore]";

std::string esc(std::string_view text) { return platform::uri_escape(text, "/"); }

bool number(const std::map<std::string, std::string, std::less<>>& keys, std::string_view key, std::uint64_t& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return false;
  const auto& v = it->second;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  return ec == std::errc() && end == v.data() + v.size() && !v.empty();
}

bool text(const std::map<std::string, std::string, std::less<>>& keys, std::string_view key, std::string& out) {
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

}  // namespace

std::string journal_text(const RestoreJournal& j) {
  std::string out = fmt::format("{}\nItem={}\nAside={}\nItemDevice={}\nItemInode={}\nFolder={}\nFolderDevice={}\nFolderInode={}\n",
                                kHeader, esc(j.item), esc(j.aside), j.item_device, j.item_inode, esc(j.folder),
                                j.folder_device, j.folder_inode);
  if (!j.temp.empty()) out += fmt::format("Temp={}\n", esc(j.temp));
  if (j.temp_id) out += fmt::format("TempDevice={}\nTempInode={}\n", j.temp_id->first, j.temp_id->second);
  if (j.placed) out += "Placed=1\n";
  return out;
}

std::optional<RestoreJournal> parse_journal(std::string_view all) {
  if (!all.starts_with(kHeader) || !all.ends_with('\n')) return std::nullopt;
  std::map<std::string, std::string, std::less<>> keys;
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
  if (!text(keys, "Item", j.item) || !text(keys, "Aside", j.aside) || !number(keys, "ItemDevice", j.item_device) ||
      !number(keys, "ItemInode", j.item_inode) || !text(keys, "Folder", j.folder) ||
      !number(keys, "FolderDevice", j.folder_device) || !number(keys, "FolderInode", j.folder_inode))
    return std::nullopt;
  if (keys.contains("Temp") && !text(keys, "Temp", j.temp)) return std::nullopt;
  std::uint64_t dev = 0, ino = 0;
  if (number(keys, "TempDevice", dev) && number(keys, "TempInode", ino)) j.temp_id = {dev, ino};
  j.placed = keys.contains("Placed");
  if (!plain_name(j.item) || !plain_name(j.aside) || !j.aside.starts_with(kAsidePrefix) || !j.folder.starts_with('/'))
    return std::nullopt;
  if (!j.temp.empty() && (!plain_name(j.temp) || !j.temp.starts_with(kAsidePrefix))) return std::nullopt;
  return j;
}

}  // namespace trash
