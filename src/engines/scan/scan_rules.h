// The rules every walker applies to each entry: the exclusion test and the
// extension key a file is counted under.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scanner {

inline constexpr std::string_view kNoExtension = "(none)";

// True when an entry matches: an entry without "/" matches a whole path
// component, byte for byte; one with a "/" is a prefix that must end at a
// "/" or at the end of the path. "/" is the only separator ("\" is a byte
// of a name like any other). Case-sensitive; empty entries never match. Pure.
//
// `below_root` is the length of the scan root's own text at the start of
// `path`: name entries are compared only with the components after it, so a
// root that itself lies under a folder named "target" still has its
// subfolders walked. 0 compares every component.
bool is_excluded_path(std::string_view path, const std::vector<std::string>& exclusions,
                      std::size_t below_root = 0);

// The same answer for `path`, the entry `name` of a folder the walk went
// into (that folder was not excluded, or is the root): name entries are
// compared with `name` alone, since every component above it has passed
// already; prefix entries with the whole path.
// The exclusion list sorted once into name entries and prefix entries
// (empty entries dropped), for testing many entries against it.
struct ExclusionSets {
  explicit ExclusionSets(const std::vector<std::string>& exclusions);
  std::vector<std::string> names;
  std::vector<std::string> prefixes;
};
bool is_excluded_child(std::string_view path, std::string_view name, const ExclusionSets& exclusions);

// The extension key a file is counted under (the name's part after its last
// "/", "\" being a byte of the name): every dotted suffix of the name
// that does not start it ("report.tar.gz" -> "tar.gz", ".profile" and "README"
// -> "(none)", "notes." -> ""), lower-cased when it holds an ASCII capital.
std::string file_extension(std::string_view name);
// The same key without a copy: a view into `name`, or into `lowered` when
// the key had to be lower-cased, or kNoExtension.
std::string_view extension_key(std::string_view name, std::string& lowered);

}  // namespace scanner
