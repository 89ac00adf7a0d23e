/*
 * Serves a Windows-style registry from one JSON file in the config folder. Loading turns the array
 * of keys into an index by hive and lower-cased path, with values in the byte layout the Windows
 * types use, and the read functions decode those bytes again. The last text and its index are
 * cached and shared between Registry objects, which do not change after parsing. Writing goes past
 * the index: it edits the JSON under a file lock and replaces the file, so a Registry loaded
 * earlier keeps its old contents.
 */
#include "platform/registry.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/utf8.h"

namespace platform {
namespace {

using nlohmann::json;

constexpr std::string_view kFileName = "registry.json";

const std::pair<std::string_view, RegType> kTypeNames[] = {
    {"REG_NONE", RegType::none},   {"REG_SZ", RegType::sz},
    {"REG_EXPAND_SZ", RegType::expand_sz}, {"REG_BINARY", RegType::binary},
    {"REG_DWORD", RegType::dword}, {"REG_DWORD_BIG_ENDIAN", RegType::dword_big_endian},
    {"REG_MULTI_SZ", RegType::multi_sz}, {"REG_QWORD", RegType::qword},
};

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Names are compared lower-cased; plain ASCII names, nearly all of them,
// without building the lower-cased texts.
bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first, as std::equal reads b for the whole length of a.
  if (is_ascii(a) && is_ascii(b)) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
  }
  return utf8_lower(a) == utf8_lower(b);
}

std::string utf16le(std::string_view utf8) {
  std::string out;
  auto put = [&](std::uint32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  };
  // The loop relies on well-formed UTF-8: it takes the length from the lead byte and reads the
  // bytes after it without a range check.
  std::string clean = utf8_sanitize(utf8);
  for (std::size_t i = 0; i < clean.size();) {
    auto c = static_cast<unsigned char>(clean[i]);
    std::uint32_t cp;
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte; each later byte adds six. C3 A9 gives 3, then 3 *
    // 64 + 0x29 = 0xE9.
    cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(clean[i + k]) & 0x3F);
    i += len;
    // Code points above 0xFFFF need a surrogate pair. 0x1F600 less 0x10000 is 0xF600, whose upper
    // bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

// Two digits make a byte, in either letter case: "0aFF" gives 0A FF. An odd length or any other
// character refuses the whole text, and an empty text gives no bytes.
std::optional<std::string> hex_bytes(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = hex[i + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + static_cast<unsigned>(d);
    }
    out.push_back(static_cast<char>(v));
  }
  return out;
}

// Lowest byte first: 0x1234 with n = 4 gives 34 12 00 00. n must not exceed 8, the width of v.
std::string le_bytes(std::uint64_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

// The stored form of one value, or none when the entry is malformed.
std::optional<RegValue> decode_value(const json& v) {
  if (!v.is_object() || !v.contains("name") || !v["name"].is_string() || !v.contains("type") || !v["type"].is_string())
    return std::nullopt;
  RegValue out;
  out.name = v["name"].get<std::string>();
  bool known = false;
  for (const auto& [label, type] : kTypeNames)
    if (label == v["type"].get<std::string>()) out.type = type, known = true;
  if (!known) return std::nullopt;
  // Raw bytes win over "data" and are taken for any known type without a check of their length, so
  // readers have to check the size themselves.
  if (v.contains("hex")) {
    if (!v["hex"].is_string()) return std::nullopt;
    auto bytes = hex_bytes(v["hex"].get<std::string>());
    if (!bytes) return std::nullopt;
    out.bytes = std::move(*bytes);
    return out;
  }
  // A missing "data" becomes a JSON null, which fails each type check below.
  const json& d = v.contains("data") ? v["data"] : json();
  switch (out.type) {
    case RegType::sz:
    case RegType::expand_sz:
      if (!d.is_string()) return std::nullopt;
      // The two zero bytes are the UTF-16 terminator that stored strings carry.
      out.bytes = utf16le(d.get<std::string>()) + std::string(2, '\0');
      return out;
    case RegType::multi_sz:
      if (!d.is_array()) return std::nullopt;
      for (const auto& s : d) {
        if (!s.is_string()) return std::nullopt;
        out.bytes += utf16le(s.get<std::string>()) + std::string(2, '\0');
      }
      // An extra terminator closes the list: ["a","b"] becomes 61 00 00 00 62 00 00 00 00 00.
      out.bytes += std::string(2, '\0');
      return out;
    case RegType::dword:
    case RegType::dword_big_endian:
    case RegType::qword: {
      // Accepts whole numbers from 0 up; -1 and 1.5 are refused, not converted.
      if (!d.is_number_unsigned() && !(d.is_number_integer() && d.get<std::int64_t>() >= 0)) return std::nullopt;
      auto n = d.get<std::uint64_t>();
      if (out.type == RegType::qword) {
        out.bytes = le_bytes(n, 8);
      } else {
        if (n > 0xFFFFFFFFu) return std::nullopt;
        out.bytes = le_bytes(n, 4);
        if (out.type == RegType::dword_big_endian) out.bytes = std::string(out.bytes.rbegin(), out.bytes.rend());
      }
      return out;
    }
    default:
      // The remaining types, REG_NONE and REG_BINARY, can be given only through "hex".
      return std::nullopt;
  }
}

std::optional<RegHive> hive_of(const json& h) {
  if (!h.is_string()) return std::nullopt;
  if (h == "HKLM") return RegHive::local_machine;
  if (h == "HKCU") return RegHive::current_user;
  return std::nullopt;
}

std::string strip_slashes(std::string_view p) {
  while (!p.empty() && p.front() == '\\') p.remove_prefix(1);
  while (!p.empty() && p.back() == '\\') p.remove_suffix(1);
  return std::string(p);
}

// The first match wins. The pointer leads into the key's own values and is good only while that
// key lives unchanged.
const RegValue* find_value(const RegKey& key, std::string_view name) {
  for (const auto& v : key.values)
    if (same_name(v.name, name)) return &v;
  return nullptr;
}

}  // namespace

std::optional<std::filesystem::path> registry_file() {
  auto base = config_dir();
  if (!base) return std::nullopt;
  return *base / "vantorel" / std::string(kFileName);
}

// Every listed key and every key above one, by hive and lower-cased path.
struct Registry::Index {
  std::unordered_map<std::string, RegKey> keys;
};

namespace {

// One letter for the hive, then the path: "Software\X" under HKLM is found as "Msoftware\x". An
// empty path leaves the letter alone, which stands for the root of the hive.
std::string index_key(RegHive hive, std::string_view lower_path) {
  std::string key(1, hive == RegHive::local_machine ? 'M' : 'U');
  key += lower_path;
  return key;
}

// The last file read and its index: a load of the same bytes parses nothing.
struct LoadCache {
  std::mutex mutex;
  std::string text;
  // The index with its type erased; load casts it back. Registry objects share ownership, so
  // replacing it here does not take it from those in use.
  std::shared_ptr<const void> index;
};

LoadCache& load_cache() {
  // Never destroyed: a job may load while the program leaves.
  static auto* cache = new LoadCache;
  return *cache;
}

}  // namespace

std::expected<Registry, std::string> Registry::parse(std::string_view json_text) {
  // With exceptions off, bad JSON comes back as a discarded value, which the next line tests.
  json doc = json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return std::unexpected(std::string("malformed registry file"));
  auto index = std::make_shared<Index>();
  // Lower-cased names already in a key, so the first value or subkey of a
  // name wins, as when the key was read entry by entry.
  std::unordered_map<std::string, std::unordered_set<std::string>> value_names, child_names;
  for (const auto& k : doc) {
    // A malformed entry is skipped and the rest of the file still counts.
    if (!k.is_object() || !k.contains("path") || !k["path"].is_string()) continue;
    auto hive = hive_of(k.contains("hive") ? k["hive"] : json());
    if (!hive) continue;
    const std::string path = strip_slashes(k["path"].get<std::string>());
    const std::string lower = utf8_lower(path);
    const std::string self = index_key(*hive, lower);
    // Makes the key even when it lists no values. Two entries with the same path share one key,
    // and their values are merged.
    RegKey& key = index->keys[self];
    if (k.contains("values") && k["values"].is_array()) {
      auto& seen = value_names[self];
      for (const auto& v : k["values"])
        if (auto value = decode_value(v); value && seen.insert(utf8_lower(value->name)).second)
          key.values.push_back(std::move(*value));
    }
    // Each key above gets its child on this path, from the nearest up; one
    // that has it already got it with all keys above it.
    std::string_view rest = lower;
    // Goes up one level a round. For "A\B\C", C is added under a\b, B under a, and A under the
    // hive's root, where the parent is empty and the loop ends.
    while (!rest.empty()) {
      std::size_t cut = rest.rfind('\\');
      std::size_t start = cut == std::string_view::npos ? 0 : cut + 1;
      std::string_view parent = rest.substr(0, cut == std::string_view::npos ? 0 : cut);
      std::string child_lower(rest.substr(start));
      const std::string above = index_key(*hive, parent);
      if (!child_names[above].insert(child_lower).second) break;
      // The child's name in its stored letter case: byte offsets match where
      // lower-casing kept lengths; the lower-cased name otherwise.
      index->keys[above].subkeys.push_back(path.size() == lower.size() ? path.substr(start, child_lower.size())
                                                                        : std::move(child_lower));
      rest = parent;
    }
  }
  Registry reg;
  reg.index_ = std::move(index);
  return reg;
}

std::expected<Registry, std::string> Registry::load() {
  auto path = registry_file();
  // Without a config folder, as without a file, the registry is empty and not an error; open then
  // finds nothing.
  if (!path) return Registry{};
  std::error_code ec;
  // Only a clear "not there" counts as empty. If the check itself fails, the read below goes ahead
  // and reports its own error.
  if (!std::filesystem::exists(*path, ec) && !ec) return Registry{};
  auto text = read_file(*path);
  if (!text) return std::unexpected(path->string() + ": " + text.error());
  LoadCache& cache = load_cache();
  {
    std::lock_guard lock(cache.mutex);
    // The whole text is compared, not a time stamp, so any changed byte leads to a new parse.
    if (cache.index && cache.text == *text) {
      Registry reg;
      reg.index_ = std::static_pointer_cast<const Index>(cache.index);
      return reg;
    }
  }
  // Parsed outside the lock, so a long parse holds up no other load; two threads may parse the
  // same text, and the later one fills the cache. A failed parse leaves the cache as it was.
  auto reg = parse(*text);
  if (!reg) return std::unexpected(path->string() + ": " + reg.error());
  std::lock_guard lock(cache.mutex);
  cache.text = std::move(*text);
  cache.index = reg->index_;
  return reg;
}

// Letter case and slashes at either end do not matter. The caller gets a copy of the key,
// independent of the shared index.
std::optional<RegKey> Registry::open(RegHive hive, std::string_view path) const {
  if (!index_) return std::nullopt;
  auto it = index_->keys.find(index_key(hive, utf8_lower(strip_slashes(path))));
  if (it == index_->keys.end()) return std::nullopt;
  return it->second;
}

std::string reg_read_text(const RegKey& key, std::string_view name) {
  const RegValue* v = find_value(key, name);
  if (!v) return "";
  if (v->type != RegType::sz && v->type != RegType::expand_sz && v->type != RegType::multi_sz) return "";
  std::string text = utf16le_to_utf8(v->bytes, false);
  if (v->type == RegType::multi_sz) {
    std::string joined;
    std::size_t start = 0;
    bool first = true;
    // Splits at the zero characters and joins with line breaks: "a", zero, "b", zero, zero gives
    // "a\nb". Empty items are dropped.
    while (start < text.size()) {
      std::size_t end = text.find('\0', start);
      if (end == std::string::npos) end = text.size();
      if (end > start) {
        if (!first) joined.push_back('\n');
        joined.append(text, start, end - start);
        first = false;
      }
      start = end + 1;
    }
    return joined;
  }
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::optional<std::uint32_t> reg_read_u32(const RegKey& key, std::string_view name) {
  const RegValue* v = find_value(key, name);
  // Values given as "hex" can have any length, so the size is checked before four bytes are read.
  if (!v || v->bytes.size() != 4) return std::nullopt;
  auto b = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(v->bytes[i])); };
  // The bytes 01 02 03 04 read as 0x04030201 here and as 0x01020304 in the big-endian type.
  if (v->type == RegType::dword) return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
  if (v->type == RegType::dword_big_endian) return b(3) | (b(2) << 8) | (b(1) << 16) | (b(0) << 24);
  return std::nullopt;
}

// Sets a text value in a key that the file already lists. It creates neither the file nor a key: a
// missing one gives false and nothing is written.
bool reg_set_text(RegHive hive, std::string_view path, std::string_view name, std::string_view value) {
  auto file = registry_file();
  if (!file) return false;
  auto lock_path = *file;
  lock_path += ".lock";
  constexpr unsigned kOwnerOnly = 0600;
  // Another process may keep the lock for ever: the write gives up.
  auto held = FileLock::take(lock_path, kRegistryLockWait, kOwnerOnly);
  if (!held) return false;

  // Read only once the lock is held, so a change by another writer that takes the same lock is not
  // lost between this read and the replacement.
  auto text = read_file(*file);
  if (!text) return false;
  json doc = json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_array()) return false;
  const std::string want = utf8_lower(strip_slashes(path));
  const char* label = hive == RegHive::local_machine ? "HKLM" : "HKCU";
  for (auto& k : doc) {
    if (!k.is_object() || k.value("hive", json()) != label || !k.contains("path") || !k["path"].is_string()) continue;
    if (utf8_lower(strip_slashes(k["path"].get<std::string>())) != want) continue;
    if (!k.contains("values") || !k["values"].is_array()) k["values"] = json::array();
    auto& values = k["values"];
    // Removes each entry of that name, not just the first: parse keeps the first one it meets, so
    // an old duplicate would hide the new value.
    for (auto it = values.begin(); it != values.end();) {
      if (it->is_object() && it->contains("name") && (*it)["name"].is_string() &&
          same_name((*it)["name"].get<std::string>(), name))
        it = values.erase(it);
      else
        ++it;
    }
    values.push_back({{"name", std::string(name)}, {"type", "REG_SZ"}, {"data", utf8_sanitize(value)}});
    // Only the first entry with this path is edited. The new bytes differ from the cached text
    // when something changed, so the next load parses them.
    return replace_file_unique(*file, doc.dump(2)).has_value();
  }
  return false;
}

}  // namespace platform
