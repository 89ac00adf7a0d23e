#include <gtest/gtest.h>

#include <map>

#include "cmds/trash_cmds.h"
#include "engines/trash/recycle_meta.h"

namespace {

// The low bytes of v, lowest first: le(5, 4) is 05 00 00 00. At most 8 bytes, since a shift by 64
// would be undefined.
std::string le(std::uint64_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Code units go out as they are, with no terminator added.
std::string utf16(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += le(c, 2);
  return out;
}

// Three 8-byte fields, version, size and deletion time, then the path from offset 24, closed by a
// zero unit.
std::string meta_v1(std::uint64_t size, std::uint64_t ft, const std::u16string& path) {
  return le(1, 8) + le(size, 8) + le(ft, 8) + utf16(path) + le(0, 2);
}

TEST(RecycleMeta, ReadsVersionOneAndTwoRecords) {
  const std::u16string notes = u"C:\\Users\\user\\Documents\\notes.txt";
  struct Case {
    std::string name, bytes;
    bool read;
    std::uint64_t size;
    std::string path;
  };
  // Version 2 puts a 4-byte count of code units before the text, and the count wins over the
  // text's length: 3 cuts "C:\ab" to "C:\". The 24 bytes of fixed fields are the least that is
  // read, with an empty path. An odd last byte is dropped, a lone surrogate becomes U+FFFD, and
  // the pair D83D DE00 becomes one four-byte UTF-8 character.
  const Case cases[] = {
      {"version 1", meta_v1(1234, 133534104890000000ULL, notes), true, 1234, "C:\\Users\\user\\Documents\\notes.txt"},
      {"version 2", le(2, 8) + le(9, 8) + le(0, 8) + le(5, 4) + utf16(u"C:\\ab") + le(0, 2), true, 9, "C:\\ab"},
      {"version 2 count shorter than text", le(2, 8) + le(9, 8) + le(0, 8) + le(3, 4) + utf16(u"C:\\ab"), true, 9,
       "C:\\"},
      {"23 bytes", std::string(23, '\0'), false, 0, ""},
      {"24 bytes", le(1, 8) + le(7, 8) + le(0, 8), true, 7, ""},
      {"odd last byte", le(1, 8) + le(0, 8) + le(0, 8) + utf16(u"C:\\x") + "\x41", true, 0, "C:\\x"},
      {"lone high surrogate", le(1, 8) + le(0, 8) + le(0, 8) + utf16(u"a") + le(0xD800, 2) + utf16(u"b"), true, 0,
       "a\xEF\xBF\xBD" "b"},
      {"lone low surrogate", le(1, 8) + le(0, 8) + le(0, 8) + le(0xDC00, 2), true, 0, "\xEF\xBF\xBD"},
      {"surrogate pair", le(1, 8) + le(0, 8) + le(0, 8) + le(0xD83D, 2) + le(0xDE00, 2), true, 0, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto record = trash::parse_recycle_meta(c.bytes);
    ASSERT_EQ(record.has_value(), c.read);
    if (!record) continue;
    EXPECT_EQ(record->size, c.size);
    EXPECT_EQ(record->original_path, c.path);
  }
}

TEST(RecycleMeta, WritesFiletimesAsUtcText) {
  // Filetimes count 100 ns steps from 1601, and 1970 begins at 116444736000000000. The second row
  // lies 9999999 steps later, short of one whole second, and gives no text; one step more gives
  // second 1.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, ""},
      {116444736009999999ULL, ""},
      {116444736010000000ULL, "1970-01-01 00:00:01"},
      {133534104890000000ULL, "2024-02-26 08:41:29"},
  };
  for (const auto& [ft, text] : cases) {
    SCOPED_TRACE(ft);
    EXPECT_EQ(trash::filetime_text(ft), text);
  }
}

TEST(RecycleMeta, ListsRecordsThenItemsWithoutOne) {
  const std::u16string notes = u"C:\\Users\\user\\Documents\\notes.txt";
  std::map<std::string, std::string> files = {
      {"$IAB12CD.txt", meta_v1(1234, 133534104890000000ULL, notes)},
      {"$IGONE.txt", meta_v1(55, 0, u"C:\\x\\gone.txt")},
      {"$ISHORT", std::string(23, '\0')},
      {"$IEMPTY", le(1, 8) + le(3, 8) + le(0, 8)},
      {"$iLOWER", meta_v1(1, 0, u"C:\\lower")},
  };
  std::map<std::string, trash::RecycleItemInfo> items = {
      {"$RAB12CD.txt", {false, 1234}}, {"$RSHORT", {false, 10}}, {"$RDIR", {true, 4096}}};
  trash::RecycleFolder folder;
  folder.path = "/bin-copy";
  // $ISHORT is too short to read, so $RSHORT is listed as an item without a record. $IGONE has no
  // item but keeps its row. The lower-case prefixes and desktop.ini give none.
  for (auto name : {"$IAB12CD.txt", "$RAB12CD.txt", "$IGONE.txt", "$ISHORT", "$RSHORT", "$RDIR", "$IEMPTY",
                    "$iLOWER", "desktop.ini", "$rlower"})
    folder.entries.push_back({name, name == std::string("$RSHORT") ? 10u : 0u});
  folder.read = [&](const std::string& n) -> std::optional<std::string> {
    auto it = files.find(n);
    return it == files.end() ? std::nullopt : std::optional(it->second);
  };
  folder.examine = [&](const std::string& n) -> std::optional<trash::RecycleItemInfo> {
    auto it = items.find(n);
    return it == items.end() ? std::nullopt : std::optional(it->second);
  };
  nlohmann::json rows = nlohmann::json::array();
  for (const auto& row : trash::list_recycle_folder(folder)) rows.push_back(cmds::trash_item_json(row));
  // The JSON object sorts its keys, so the text is stable. $IEMPTY has no path to take a name from
  // and shows its own, and the folder $RDIR reports size 0, not 4096.
  EXPECT_EQ(rows.dump(),
            R"([{"deleted_at":"2024-02-26 08:41:29","is_dir":false,"name":"notes.txt","original_path":"C:\\Users\\user\\Documents\\notes.txt","path":"/bin-copy/$RAB12CD.txt","size":1234},)"
            R"({"deleted_at":"","is_dir":false,"name":"gone.txt","original_path":"C:\\x\\gone.txt","path":"/bin-copy/$RGONE.txt","size":55},)"
            R"({"deleted_at":"","is_dir":false,"name":"$IEMPTY","original_path":"","path":"/bin-copy/$REMPTY","size":3},)"
            R"({"deleted_at":"","is_dir":false,"name":"$RSHORT","original_path":"","path":"/bin-copy/$RSHORT","size":10},)"
            R"({"deleted_at":"","is_dir":true,"name":"$RDIR","original_path":"","path":"/bin-copy/$RDIR","size":0}])");
}

}  // namespace
