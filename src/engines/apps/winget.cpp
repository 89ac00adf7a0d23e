/*
 * Lists available updates and installs one of them by running winget and reading its console text.
 * A listing is decoded to code points, the line above the dashed rule gives the column positions,
 * and the lines below it are cut at those positions. Both calls to winget report through a result
 * struct, so a winget that cannot start also comes back as error text. winget_upgrade takes the id
 * as given; valid_update_target is the separate check for it.
 */
#include "engines/apps/winget.h"

#include <cctype>

#include <fmt/format.h>

#include "core/text.h"
#include "platform/utf8.h"

namespace apps {
namespace {

constexpr std::size_t kMinRuleLength = 20;
constexpr std::size_t kMinColumns = 4;
constexpr std::size_t kMaxIdLength = 128;
constexpr std::size_t kMaxSourceLength = 64;
constexpr std::string_view kNoData = "winget returned no data";
constexpr std::string_view kNotAvailable = "winget is not available: {}";
// Must be lower case, as they are looked for in lower-cased output.
constexpr std::string_view kNoUpdateTexts[] = {"no applicable update", "no available upgrade",
                                               "no newer package versions"};

// Decodes without validating, so the input must be well-formed UTF-8; winget_list_upgrades
// sanitises it beforehand. One element per code point keeps column indexes right where bytes would
// not: "é" is C3 A9, giving (3 << 6) | 0x29 = 0xE9 and a single position.
std::u32string to_u32(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string to_utf8(std::u32string_view s) {
  std::string out;
  for (char32_t cp : s) platform::append_utf8(out, cp);
  return out;
}

std::string trimmed(std::string_view s) { return std::string(text::trim_unicode_ws(s)); }

std::vector<std::string> split_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(out.substr(start));
      break;
    }
    std::size_t stop = end > start && out[end - 1] == '\r' ? end - 1 : end;
    lines.push_back(out.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

bool is_rule(const std::string& line) {
  std::string t = trimmed(line);
  return t.size() >= kMinRuleLength && t.find_first_not_of('-') == std::string::npos;
}

bool word_chars(std::string_view s, std::string_view extra) {
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && extra.find(c) == std::string_view::npos) return false;
  return true;
}

}  // namespace

std::vector<std::size_t> table_column_starts(const std::u32string& header) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == U' ') continue;
    // A column starts at index 0 or after at least two spaces, so a heading may contain single
    // spaces: "Name  Id" gives 0 and 6.
    if (i == 0 || (i >= 2 && header[i - 1] == U' ' && header[i - 2] == U' ')) starts.push_back(i);
  }
  return starts;
}

std::string table_column_text(const std::u32string& line, const std::vector<std::size_t>& starts, std::size_t index) {
  if (index >= starts.size()) return "";  // a table of four columns has no source
  std::size_t begin = starts[index];
  if (line.size() <= begin) return "";
  // A column ends where the next begins, or at the end of a shorter line; the last one takes the
  // rest. With starts 0 and 6, "Foo   a.b" gives "Foo" and "a.b".
  std::size_t end = index + 1 < starts.size() ? std::min(starts[index + 1], line.size()) : line.size();
  return trimmed(to_utf8(line.substr(begin, end - begin)));
}

AppUpdateCheck parse_upgrade_listing(const std::string& out, const std::string& err) {
  AppUpdateCheck check;
  auto lines = split_lines(out);
  std::size_t rule = 0;
  while (rule < lines.size() && !is_rule(lines[rule])) ++rule;
  // A rule on the first line has no heading above it, and rule - 1 would underflow.
  if (rule > 0 && rule < lines.size()) {
    auto starts = table_column_starts(to_u32(lines[rule - 1]));
    if (starts.size() >= kMinColumns) {
      for (std::size_t i = rule + 1; i < lines.size(); ++i) {
        if (trimmed(lines[i]).empty()) continue;
        auto line = to_u32(lines[i]);
        AppUpdateRow row{table_column_text(line, starts, 0), table_column_text(line, starts, 1),
                         table_column_text(line, starts, 2), table_column_text(line, starts, 3),
                         table_column_text(line, starts, 4)};
        // A row needs both a name and an id. A line with a name but no id is taken as a
        // continuation and joined to the previous row's name with a space; if no row came before,
        // it is dropped.
        if (!row.name.empty() && !row.id.empty()) check.updates.push_back(std::move(row));
        else if (row.id.empty() && !row.name.empty() && !check.updates.empty())
          check.updates.back().name += " " + row.name;
      }
    }
  }
  // Dashes in the output without any row count as an answer with no updates, not as an error.
  if (!check.updates.empty() || out.find("---") != std::string::npos) {
    check.supported = true;
    return check;
  }
  std::string e = trimmed(err);
  check.error = e.empty() ? std::string(kNoData) : e;
  return check;
}

AppUpdateCheck winget_list_upgrades(const platform::ProcessRunner& run) {
  auto result = run(std::string(kWinget), {"list", "--upgrade-available", "--include-unknown",
                                           "--accept-source-agreements", "--disable-interactivity"});
  if (!result) {
    AppUpdateCheck check;
    check.error = fmt::format(fmt::runtime(kNotAvailable), result.error());
    return check;
  }
  // The exit code is not looked at; the text alone decides.
  return parse_upgrade_listing(platform::utf8_sanitize(result->out), platform::utf8_sanitize(result->err));
}

bool valid_update_target(const std::string& id, const std::string& source) {
  // The first character must be alphanumeric, so that an id such as "--all" cannot be taken for an
  // option.
  if (id.empty() || id.size() > kMaxIdLength || !std::isalnum(static_cast<unsigned char>(id[0])) ||
      !word_chars(id, "._+-"))
    return false;
  std::string s = trimmed(source);
  // Blank is valid because winget_upgrade then leaves out --source.
  return s.empty() || (s.size() <= kMaxSourceLength && word_chars(s, "._-"));
}

AppUpdateResult winget_upgrade(const platform::ProcessRunner& run, const std::string& id, const std::string& source) {
  std::vector<std::string> args{"upgrade", "--id", id, "--exact", "--silent", "--include-unknown",
                                "--accept-package-agreements", "--accept-source-agreements", "--disable-interactivity"};
  std::string src = trimmed(source);
  if (!src.empty()) {
    args.push_back("--source");
    args.push_back(src);
  }
  AppUpdateResult r;
  auto result = run(std::string(kWinget), args);
  if (!result) {
    r.error = fmt::format(fmt::runtime(kNotAvailable), result.error());
    return r;
  }
  std::string output = trimmed(platform::utf8_sanitize(result->out));
  std::string err = trimmed(platform::utf8_sanitize(result->err));
  r.output = output;
  std::string lower = platform::utf8_lower(output);
  bool none_needed = false;
  for (auto t : kNoUpdateTexts) none_needed = none_needed || lower.find(t) != std::string::npos;
  // A non-zero exit with one of the no-update texts counts as success, as nothing remains to be
  // done; r.code is then left at its default.
  if (result->code == 0 || none_needed) {
    r.success = true;
    return r;
  }
  r.code = result->code;
  r.error = err.empty() ? output : err;
  return r;
}

}  // namespace apps
