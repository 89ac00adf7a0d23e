/*
 * Turns a RestoreJournal into lines of Key=value under a header and reads such text back, without
 * touching the disk. Reading goes in two stages: the text is split into a map of keys, then fields
 * are taken from the map and checked. The strict reader refuses the whole text when a required
 * field is missing or a name is malformed; the salvaging one keeps what is sound. Both share the
 * same helpers for the item's fields, so they agree on what identifies an item. Two small
 * predicates recognise journals by file name and by their first bytes.
 */
#include "engines/trash/restore_journal.h"

#include <algorithm>
#include <charconv>
#include <map>

#include <fmt/format.h>

#include "platform/act_journal.h"
#include "platform/uri_text.h"

namespace trash {
namespace {

constexpr std::string_view kHeader = "[Vantorel Restore]";
constexpr std::string_view kPendingSuffix = ".new";

using Keys = std::map<std::string, std::string, std::less<>>;

// Values are escaped because the format is split on newlines: a file name holding one would
// otherwise break into two lines when read back.
std::string esc(std::string_view text) { return platform::uri_escape(text, "/"); }

bool number(const Keys& keys, std::string_view key, std::uint64_t& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return false;
  const auto& v = it->second;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // "12x"; a value too big for 64 bits, or one with a sign, comes back as an error.
  return ec == std::errc() && end == v.data() + v.size() && !v.empty();
}

// A malformed number reads the same as a missing one, so a bad optional field does not make the
// journal unreadable.
std::optional<std::uint64_t> optional_number(const Keys& keys, std::string_view key) {
  std::uint64_t n = 0;
  if (!number(keys, key, n)) return std::nullopt;
  return n;
}

bool text(const Keys& keys, std::string_view key, std::string& out) {
  auto it = keys.find(key);
  if (it == keys.end()) return false;
  auto raw = platform::uri_unescape(it->second);
  // An escaped NUL is refused because it would cut the name short in any call taking a C string.
  // `out` is left as it was on failure.
  if (!raw || raw->find('\0') != std::string::npos) return false;
  out = std::move(*raw);
  return true;
}

// One path component and nothing else, so that a name read from a journal cannot lead out of the
// folder it is joined to.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// The restore's own folder: a private folder's name (entries::OwnFolder),
// or the name an earlier version gave it.
bool own_folder_name(std::string_view name) {
  return plain_name(name) && (name.starts_with(kAsidePrefix) || name.starts_with(platform::kPrivatePrefix));
}

bool digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A journal of an earlier version names no step: it was either placed
// (finished from there) or not (taken back from the copy).
std::optional<RestoreStep> step_of(const Keys& keys) {
  auto it = keys.find("Step");
  if (it == keys.end()) return keys.contains("Placed") ? RestoreStep::clear_old : RestoreStep::copy_in;
  // The index found is cast straight to the enum, so kStepNames and RestoreStep must keep the same
  // order: "place" is at index 4 and becomes RestoreStep::place.
  for (std::size_t i = 0; i < kStepNames.size(); ++i)
    if (kStepNames[i] == it->second) return static_cast<RestoreStep>(i);
  return std::nullopt;
}

}  // namespace

std::string journal_text(const RestoreJournal& j) {
  // What taking the item back needs comes first, so that as much of it as
  // possible can be read from a journal cut short; the last line says the
  // journal is whole.
  std::string out = fmt::format("{}\nStep={}\nSeconds={}\nItem={}\nAside={}\nItemDevice={}\nItemInode={}\n", kHeader,
                                kStepNames[static_cast<std::size_t>(j.step)], j.seconds, esc(j.item), esc(j.aside),
                                j.item_device, j.item_inode);
  // An optional field is written only when it is set, so that unknown stays distinct from 0 after
  // reading back.
  if (j.item_size) out += fmt::format("ItemSize={}\n", *j.item_size);
  if (j.item_birth) out += fmt::format("ItemBirth={}\n", *j.item_birth);
  if (j.record_moved) out += "Record=aside\n";
  out += fmt::format("Folder={}\nFolderDevice={}\nFolderInode={}\nFolderVolume={}\nLeaf={}\n", esc(j.folder),
                     j.folder_device, j.folder_inode, j.folder_volume, esc(j.leaf));
  if (j.old_inode) out += fmt::format("OldInode={}\n", *j.old_inode);
  if (!j.kept.empty()) out += fmt::format("Kept={}\n", esc(j.kept));
  if (!j.temp.empty()) out += fmt::format("Temp={}\n", esc(j.temp));
  if (j.temp_inode) out += fmt::format("TempInode={}\n", *j.temp_inode);
  if (j.copy_inode) out += fmt::format("CopyInode={}\n", *j.copy_inode);
  if (j.copy_size) out += fmt::format("CopySize={}\n", *j.copy_size);
  if (j.copy_birth) out += fmt::format("CopyBirth={}\n", *j.copy_birth);
  // Written only along with Record, which parse_journal relies on: a text cut just after
  // "Record=aside" still ends in a newline, and only the missing End gives it away.
  if (j.record_moved) out += "End=\n";
  return out;
}

namespace {

// The keys of the whole lines after the header; none when the header is
// missing or a line is no key.
std::optional<Keys> keys_of(std::string_view all) {
  // The size check comes before the index, since a text that is the header alone has no byte after
  // it to look at.
  if (!all.starts_with(kHeader) || all.size() == kHeader.size() || all[kHeader.size()] != '\n') return std::nullopt;
  Keys keys;
  std::size_t at = kHeader.size() + 1;
  while (at < all.size()) {
    std::size_t end = all.find('\n', at);
    if (end == std::string_view::npos) break;  // a line cut short
    std::string_view line = all.substr(at, end - at);
    at = end + 1;
    std::size_t eq = line.find('=');
    // A blank line counts as no key too, and makes the whole text unreadable for both readers.
    if (eq == std::string_view::npos) return std::nullopt;
    // The split is at the first "=", so later ones stay in the value. For a repeated key the first
    // line wins, as emplace does not replace.
    keys.emplace(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
  }
  return keys;
}

// The item, its aside name and its identity: what taking the item back
// needs.
bool item_of(const Keys& keys, RestoreJournal& j) {
  if (!text(keys, "Item", j.item) || !text(keys, "Aside", j.aside) || !number(keys, "ItemDevice", j.item_device) ||
      !number(keys, "ItemInode", j.item_inode))
    return false;
  j.item_size = optional_number(keys, "ItemSize");
  j.item_birth = optional_number(keys, "ItemBirth");
  auto record = keys.find("Record");
  j.record_moved = record != keys.end() && record->second == "aside";
  // The prefix alone would not do: ".vantorel-restore-/../x" has it, and only plain_name refuses
  // its slashes.
  return plain_name(j.item) && plain_name(j.aside) && j.aside.starts_with(kAsidePrefix);
}

}  // namespace

// The step keeps its default, set_aside, whatever the text says. Leaf, OldInode, Kept and Seconds
// are not carried over either.
std::optional<RestoreJournal> salvage_journal(std::string_view all) {
  auto keys = keys_of(all);
  if (!keys) return std::nullopt;
  RestoreJournal j;
  if (!item_of(*keys, j)) return std::nullopt;
  // The rest as far as it is there and sound; the step is not trusted.
  RestoreJournal rest;
  // The folder counts only together with both its numbers. They are read into `rest` first, so a
  // text cut after FolderDevice leaves the folder in `j` empty, and the Temp and Copy fields,
  // which depend on it, are not looked at.
  if (text(*keys, "Folder", rest.folder) && rest.folder.starts_with('/') &&
      number(*keys, "FolderDevice", rest.folder_device) && number(*keys, "FolderInode", rest.folder_inode)) {
    j.folder = rest.folder;
    j.folder_device = rest.folder_device;
    j.folder_inode = rest.folder_inode;
    (void)number(*keys, "FolderVolume", j.folder_volume);
    if (text(*keys, "Temp", rest.temp) && own_folder_name(rest.temp)) {
      j.temp = rest.temp;
      j.temp_inode = optional_number(*keys, "TempInode");
    }
    j.copy_inode = optional_number(*keys, "CopyInode");
    j.copy_size = optional_number(*keys, "CopySize");
    j.copy_birth = optional_number(*keys, "CopyBirth");
  }
  return j;
}

std::optional<RestoreJournal> parse_journal(std::string_view all) {
  // A last line without its newline may hold half a value, such as an inode number short of some
  // digits, so the text is refused here, where keys_of would just drop that line.
  if (!all.ends_with('\n')) return std::nullopt;
  auto parsed = keys_of(all);
  if (!parsed) return std::nullopt;
  const Keys& keys = *parsed;
  // A journal of this version ends with its own line: one without it was cut.
  if (keys.contains("Record") && !keys.contains("End")) return std::nullopt;
  RestoreJournal j;
  auto step = step_of(keys);
  if (!step) return std::nullopt;
  j.step = *step;
  if (!item_of(keys, j) || !text(keys, "Folder", j.folder) || !number(keys, "FolderDevice", j.folder_device) ||
      !number(keys, "FolderInode", j.folder_inode))
    return std::nullopt;
  (void)number(keys, "Seconds", j.seconds);
  (void)number(keys, "FolderVolume", j.folder_volume);
  // An absent Leaf or Temp leaves the field empty and is accepted; one that is present but cannot
  // be read refuses the journal.
  if (keys.contains("Leaf") && !text(keys, "Leaf", j.leaf)) return std::nullopt;
  if (keys.contains("Temp") && !text(keys, "Temp", j.temp)) return std::nullopt;
  j.old_inode = optional_number(keys, "OldInode");
  j.temp_inode = optional_number(keys, "TempInode");
  j.copy_inode = optional_number(keys, "CopyInode");
  j.copy_size = optional_number(keys, "CopySize");
  j.copy_birth = optional_number(keys, "CopyBirth");
  if (keys.contains("Kept") && (!text(keys, "Kept", j.kept) || !plain_name(j.kept))) return std::nullopt;
  if (!j.folder.starts_with('/')) return std::nullopt;
  if (!j.leaf.empty() && !plain_name(j.leaf)) return std::nullopt;
  if (!j.temp.empty() && !own_folder_name(j.temp)) return std::nullopt;
  return j;
}

bool journal_name(std::string_view name, bool pending) {
  if (pending) {
    if (!name.ends_with(kPendingSuffix)) return false;
    name.remove_suffix(kPendingSuffix.size());
  }
  if (!name.starts_with(kAsidePrefix) || !name.ends_with(kJournalSuffix)) return false;
  // The lengths cannot underflow: no ending of the prefix is also a beginning of the suffix, so a
  // name matching both is at least as long as the two together. From
  // ".vantorel-restore-1700000000-2.journal" this leaves "1700000000-2".
  std::string_view middle = name.substr(kAsidePrefix.size(), name.size() - kAsidePrefix.size() - kJournalSuffix.size());
  const std::size_t dash = middle.find('-');
  // The split is at the first dash, so "1-2-3" fails: "2-3" is not all digits.
  return dash != std::string_view::npos && digits(middle.substr(0, dash)) && digits(middle.substr(dash + 1));
}

bool journal_start(std::string_view text) {
  // The second test covers a text shorter than the header: "[Vant" passes, and so does an empty
  // one.
  return text.starts_with(kHeader) || kHeader.starts_with(text);
}

}  // namespace trash
