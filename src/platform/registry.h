// A small stand-in for the system registry: typed values under keys, names
// compared without regard to case, kept in "vantorel/registry.json" of the
// config folder. A missing file is an empty registry; tests seed the file.
//
// File: a JSON array of keys {"hive": "HKLM"|"HKCU", "path": "A\\B\\C",
// "values": [{"name", "type", "data"} or {"name", "type", "hex"}]}. "data"
// is text (REG_SZ, REG_EXPAND_SZ), an array of texts (REG_MULTI_SZ) or a
// number (REG_DWORD, REG_DWORD_BIG_ENDIAN, REG_QWORD); "hex" gives the raw
// bytes of any type (texts as UTF-16LE), so odd lengths, lone surrogates and
// trailing NULs can be stored. Subkeys enumerate in file order; a key whose
// descendant is listed exists too. Each load reads the file; its bytes are
// parsed and indexed once and the index is kept for as long as they stay the
// same, so opening a key is one lookup.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegHive { local_machine, current_user };

enum class RegType : std::uint32_t {
  none = 0,
  sz = 1,
  expand_sz = 2,
  binary = 3,
  dword = 4,
  dword_big_endian = 5,
  multi_sz = 7,
  qword = 11,
};

struct RegValue {
  std::string name;
  RegType type = RegType::none;
  std::string bytes;  // raw data as stored
};

// One opened key: a copy of its values and its subkey names in file order.
struct RegKey {
  std::vector<RegValue> values;
  std::vector<std::string> subkeys;
};

// The whole registry as read once from its file.
class Registry {
 public:
  // Reads the file; a missing file gives an empty registry, an unreadable or
  // malformed one an error text.
  static std::expected<Registry, std::string> load();
  static std::expected<Registry, std::string> parse(std::string_view json_text);

  // The key at `path` (case ignored, outer "\" ignored); none when neither
  // it nor a key below it is listed. One lookup and a copy of the key.
  std::optional<RegKey> open(RegHive hive, std::string_view path) const;

 private:
  struct Index;
  // Shared by every copy and by the cache of load(); never changed once built.
  std::shared_ptr<const Index> index_;
};

// "vantorel/registry.json" under the config folder; none when it has no place.
std::optional<std::filesystem::path> registry_file();

// Value readers of the registry's rules. Text: REG_SZ, REG_EXPAND_SZ (as
// stored) and REG_MULTI_SZ (strings joined by "\n"), UTF-16LE with U+FFFD for
// ill-formed units, trailing NULs dropped; missing or another type gives "".
std::string reg_read_text(const RegKey& key, std::string_view name);
// Number: REG_DWORD or REG_DWORD_BIG_ENDIAN of exactly four bytes; else none.
std::optional<std::uint32_t> reg_read_u32(const RegKey& key, std::string_view name);

// How long a write waits for the lock beside the file ("registry.json.lock"),
// which another process may hold for ever.
inline constexpr std::chrono::milliseconds kRegistryLockWait{2000};

// Writes `name` as REG_SZ into the existing key `path`: a locked read, change
// and atomic replace of the file (replace_file_unique). Never creates a key;
// false when the key is missing, the lock stayed held for kRegistryLockWait,
// or the file cannot be read or written.
bool reg_set_text(RegHive hive, std::string_view path, std::string_view name, std::string_view value);

}  // namespace platform
