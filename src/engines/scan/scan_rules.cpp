#include "engines/scan/scan_rules.h"

#include <algorithm>

#include "platform/utf8.h"

namespace scanner {

namespace {

// "/" is the only separator of a path here: any other byte, "\\" included,
// is part of a name, so "x\\target" is one folder and never "target".
bool is_separator(char c) { return c == '/'; }

bool has_component(std::string_view path, std::string_view name) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (path.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

bool matches_prefix(std::string_view path, std::string_view prefix) {
  return path.starts_with(prefix) && (path.size() == prefix.size() || is_separator(path[prefix.size()]));
}

}  // namespace

bool is_excluded_path(std::string_view path, const std::vector<std::string>& exclusions, std::size_t below_root) {
  // Only what lies under the root is compared by name; the root's own text
  // never excludes anything.
  std::string_view tail = below_root <= path.size() ? path.substr(below_root) : std::string_view{};
  while (!tail.empty() && is_separator(tail.front())) tail.remove_prefix(1);
  return std::ranges::any_of(exclusions, [&](const std::string& entry) {
    if (entry.empty()) return false;
    if (entry.find('/') == std::string::npos) return !tail.empty() && has_component(tail, entry);
    return matches_prefix(path, entry);
  });
}

ExclusionSets::ExclusionSets(const std::vector<std::string>& exclusions) {
  for (const std::string& entry : exclusions) {
    if (entry.empty()) continue;
    (entry.find('/') == std::string::npos ? names : prefixes).push_back(entry);
  }
}

bool is_excluded_child(std::string_view path, std::string_view name, const ExclusionSets& exclusions) {
  if (!name.empty()) {
    for (const std::string& entry : exclusions.names) {
      if (name == entry) return true;
    }
  }
  return std::ranges::any_of(exclusions.prefixes, [&](const std::string& entry) { return matches_prefix(path, entry); });
}

std::string_view extension_key(std::string_view name, std::string& lowered) {
  for (std::size_t i = name.size(); i-- > 0;) {
    if (is_separator(name[i])) {
      name.remove_prefix(i + 1);
      break;
    }
  }
  if (name.empty() || name == "..") return kNoExtension;
  const std::size_t first_dot = name.find('.', 1);
  // Every dot after the first character starts a suffix, so the key is all
  // that follows the first such dot.
  if (first_dot == std::string_view::npos) return kNoExtension;
  const std::string_view key = name.substr(first_dot + 1);
  const bool has_capital = std::ranges::any_of(key, [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!has_capital) return key;
  lowered = platform::utf8_lower(key);
  return lowered;
}

std::string file_extension(std::string_view name) {
  std::string lowered;
  return std::string(extension_key(name, lowered));
}

}  // namespace scanner
