/*
 * Runs the trash commands through a real driver process and checks both the reply lines and what
 * the disk holds afterwards. A test puts items and records into a temporary home, mostly with
 * add_item, then calls send or send_all and compares replies as whole strings or parsed JSON. A
 * send is a driver run of its own, so one call affects the next through the file system alone,
 * while send_all puts several calls into one run and returns the answers in request order. Two
 * further fixtures change the surroundings: one test keeps the Trash locked, the other runs the
 * driver as a limited user.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <regex>

#include "cmds/trash_fixture.h"
#include "support/driver_pipe.h"
#include "support/limited_user.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using trashtest::fail;
using trashtest::kOk;
using trashtest::TrashFixture;

class TrashCommands : public TrashFixture {};

// A Trash whose lock another process keeps: every operation that needs the
// lock gives up after its wait and says so, nothing in the Trash changes,
// and the driver still ends at the end of its input.
class TrashBusy : public trashtest::TrashFixture {
 protected:
  // The whole error text, ending in the Trash folder itself and not its files/; fail() wraps it
  // into the reply line the answers are compared with.
  std::string busy() const { return "The Trash is busy: another operation is still working in " + trash().string(); }
};

// send_all blocks until the driver has ended, so it runs on a second thread while this one keeps
// the lock and watches the time. After the lock is let go, the same kinds of call must work, which
// shows that the refusals came from the lock and not from the items.
TEST_F(TrashBusy, EveryOperationInAKeptTrashAnswersThatItIsBusy) {
  const std::string notes_from = (home() / "notes.txt").string();
  const std::string photo_from = (home() / "photo.jpg").string();
  const auto notes = add_item("notes.txt", "notes", &notes_from);
  const auto photo = add_item("photo.jpg", "photo", &photo_from);

  // The lock as another instance's restore keeps it: flock on the trash folder.
  const int held = ::open(trash().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  // flock belongs to the open file description, so the driver's own open of this folder conflicts
  // with it. O_CLOEXEC matters here: a copy of the descriptor inherited by the driver would keep
  // the lock after the close below.
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // The lambda captures by reference, so notes, photo and the two paths must outlive the future;
  // they are declared before it and so are destroyed after it.
  auto run = std::async(std::launch::async, [&] {
    return send_all({{"restore_trash", {{"trashPath", notes.string()}, {"originalPath", notes_from}}},
                     {"delete_permanent", {{"path", photo.string()}}},
                     {"empty_trash", json::object()}});
  });
  // Far beyond the waits: a driver still running then waits for the lock
  // itself, and is let go so the test can end.
  constexpr auto kHangLimit = std::chrono::seconds(60);
  // Returns as soon as the answers are there, so the limit costs time only when the driver hangs.
  const bool ended = run.wait_for(kHangLimit) == std::future_status::ready;
  ::close(held);
  // A failed ASSERT leaves the test at once, and the destructor of a std::async future waits for
  // its thread. The lock therefore has to be released before this line, or a hanging driver would
  // hang the test too.
  ASSERT_TRUE(ended) << "the driver waited for the Trash's lock as long as it was kept";
  const auto answers = run.get();

  EXPECT_EQ(answers[0], fail(busy()));
  EXPECT_EQ(answers[1], fail(busy()));
  EXPECT_EQ(answers[2], fail(busy()));
  for (const char* name : {"notes.txt", "photo.jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::exists(trash() / "files" / name));
    EXPECT_TRUE(fs::exists(trash() / "info" / (std::string(name) + ".trashinfo")));
  }
  // add_item never created this file, so finding it would mean the refused restore had written to
  // the destination anyway.
  EXPECT_FALSE(fs::exists(notes_from));

  // Once the lock is free the same calls do their work.
  EXPECT_EQ(send("delete_permanent", {{"path", photo.string()}}), kOk);
  // The photo went with the call before, so notes.txt is what is left for this one to empty.
  EXPECT_EQ(send("empty_trash", json::object()), kOk);
  EXPECT_FALSE(fs::exists(trash() / "files/photo.jpg"));
  EXPECT_FALSE(fs::exists(trash() / "files/notes.txt"));
}


// Follows three names through the full round: delete_path, the record on disk, list_trash, then
// restore_trash with the values the listing gave. A name escaped or unescaped once too often would
// fail at one of these steps.
TEST_F(TrashCommands, TrashesListsAndRestoresNamesThatNeedEscapes) {
  // Pairs of the name on disk and its form in the record's Path line: a blank becomes %20, the
  // percent sign itself %25, and the two UTF-8 bytes of é become %C3%A9.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"a b.txt", "a%20b.txt"}, {"50%.txt", "50%25.txt"}, {"café.txt", "caf%C3%A9.txt"}};
  fs::create_directories(home() / "work");
  for (const auto& [name, escaped] : names) {
    std::ofstream(home() / "work" / name) << name;
    SCOPED_TRACE(name);
    EXPECT_EQ(send("delete_path", {{"path", (home() / "work" / name).string()}}), kOk);
    EXPECT_FALSE(fs::exists(home() / "work" / name));
    // The record's own file name is the plain name plus .trashinfo; the escapes belong to the Path
    // line inside it.
    std::string record = read(trash() / "info" / (name + ".trashinfo"));
    // The folder part is compared unescaped, so this relies on the temporary folder's path having
    // no character that needs an escape.
    EXPECT_NE(record.find("Path=" + (home() / "work").string() + "/" + escaped + "\n"), std::string::npos) << record;
  }

  auto listed = json::parse(send("list_trash", json::object()));
  // Must stop the test on a mismatch: the loop below walks the rows it got, so a row left out
  // would otherwise go unnoticed.
  ASSERT_EQ(listed["reply"]["data"].size(), names.size());
  for (const auto& row : listed["reply"]["data"]) {
    const std::string name = row["name"];
    SCOPED_TRACE(name);
    EXPECT_EQ(row["original_path"], (home() / "work" / name).string());
    EXPECT_EQ(row["path"], (trash() / "files" / name).string());
    // Each file holds its own name, so the size is the name's length in bytes: "café.txt" gives 9,
    // since é takes two.
    EXPECT_EQ(row["size"], name.size());
    EXPECT_EQ(row["is_dir"], false);
    EXPECT_TRUE(std::regex_match(row["deleted_at"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    EXPECT_EQ(send("restore_trash", {{"trashPath", row["path"]}, {"originalPath", row["original_path"]}}),
              R"({"reply":{"success":true,"data":{"restored_to":)" + json(row["original_path"]).dump() + "}}}");
    EXPECT_EQ(read(home() / "work" / name), name);
    EXPECT_FALSE(fs::exists(trash() / "info" / (name + ".trashinfo")));
  }
  EXPECT_EQ(send("list_trash", json::object()), R"({"reply":{"success":true,"data":[]}})");
}

// Sends bad paths to both delete commands and compares complete error texts, so the order of the
// checks shows as well: a path that breaks two rules must give the text of the one checked first.
TEST_F(TrashCommands, GuardsRefuseWithTheirWholeTexts) {
  fs::create_directories(home() / "keep/inner");
  fs::create_directories(home() / "other");
  std::ofstream(home() / "keep/inner/f.txt") << "x";
  fs::create_directory_symlink(home() / "keep", home() / "via-link");
  fs::create_directories(config() / "vantorel");
  std::ofstream(config() / "vantorel/settings.json") << json{{"protectedFolders", {(home() / "keep").string()}}}.dump();
  const std::string keep = (home() / "keep").string();
  // The text shows the path as it was sent but the protected folder under its real name. For
  // via-link/inner the link is thus resolved to find the protection, yet the user reads the path
  // they gave.
  auto protected_text = [&](const std::string& shown) {
    return shown + " is inside a protected folder (" + keep + "). Remove the protection in Settings first.";
  };
  // fs::path does not normalise when joining, so the ".." reaches the driver. The path leads into
  // the protected folder, but the answer expected is the one about dots.
  const std::string dotdot = (home() / "other/../keep/inner/f.txt").string();
  const std::string linked = (home() / "via-link/inner").string();
  // "/tmp/.." would come out as the root, yet it too gets the text about dots, so that check runs
  // before the one for a root.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "Refusing to delete a filesystem root"},
      {"/tmp/..", "Path must not contain . or ..: /tmp/.."},
      {(home() / "x/..").string(), "Path must not contain . or ..: " + (home() / "x/..").string()},
      {"", "Empty path"},
      // Blanks are a name, never trimmed away: a text of blanks is relative.
      {"  ", "Path must be absolute:   "},
      {(home() / "keep/inner").string(), protected_text((home() / "keep/inner").string())},
      {dotdot, "Path must not contain . or ..: " + dotdot},
      {linked, protected_text(linked)},
  };
  // One driver run for every case: each is refused on its own, whatever ran before it.
  std::vector<std::pair<std::string, json>> calls;
  std::vector<std::string> expected;
  // Two commands times eight cases fill answers 0 to 15, with expected[i] belonging to answers[i].
  for (const auto& cmd : {"delete_path", "delete_permanent"})
    for (const auto& [path, text] : cases) {
      calls.push_back({cmd, {{"path", path}}});
      expected.push_back(fail(text));
    }
  // The two malformed calls go last, at 16 and 17, to keep those indexes aligned; they also have
  // no "path", which the trace in the loop below reads from every call it visits.
  calls.push_back({"delete_path", json::object()});
  calls.push_back({"restore_trash", {{"trashPath", 5}}});
  const auto answers = send_all(calls);
  ASSERT_EQ(answers.size(), calls.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(calls[i].first + " " + calls[i].second["path"].get<std::string>());
    EXPECT_EQ(answers[i], expected[i]);
  }
  EXPECT_TRUE(fs::exists(home() / "keep/inner/f.txt"));
  // Arguments that don't fit the command come back as "reject", not as a "reply" with success
  // false.
  EXPECT_EQ(answers[expected.size()],
            R"({"reject":"invalid args `path` for command `delete_path`: command delete_path missing required key path"})");
  EXPECT_TRUE(answers[expected.size() + 1].starts_with(R"({"reject":"invalid args `trashPath` for command `restore_trash`: )"));
}

// Builds a tree of entries that are awkward to delete: a read-only file, a FIFO and a link to a
// folder outside the tree. The link must go while the folder it leads to keeps its file.
TEST_F(TrashCommands, DeletesTreesForGoodAndLinksAsLinks) {
  testsupport::TempDir kept;
  kept.write("stays.txt", "x");
  fs::create_directories(home() / "tree/sub");
  std::ofstream(home() / "tree/sub/ro.txt") << "ro";
  // On Linux, removing a file needs write permission on its folder, not on the file, so read-only
  // must not stop the deletion.
  fs::permissions(home() / "tree/sub/ro.txt", fs::perms::owner_read);
  // Opening a FIFO for reading blocks until a writer comes, so a deletion that opened its entries
  // could hang here.
  ASSERT_EQ(std::system(("mkfifo '" + (home() / "tree/fifo").string() + "'").c_str()), 0);
  fs::create_directory_symlink(kept.path(), home() / "tree/link-to-kept");
  fs::create_symlink(kept.path() / "stays.txt", home() / "file-link");

  EXPECT_EQ(send("delete_permanent", {{"path", (home() / "tree").string()}}), kOk);
  EXPECT_FALSE(fs::exists(fs::symlink_status(home() / "tree")));
  EXPECT_EQ(send("delete_permanent", {{"path", (home() / "file-link").string()}}), kOk);
  // symlink_status looks at the link itself; a plain fs::exists would follow it and report a link
  // left behind as gone if its target had been deleted.
  EXPECT_FALSE(fs::exists(fs::symlink_status(home() / "file-link")));
  EXPECT_EQ(read(kept.path() / "stays.txt"), "x");

  // An item of the Trash deleted for good takes its record along.
  const std::string was = (home() / "old.txt").string();
  auto item = add_item("old.txt", "o", &was);
  EXPECT_EQ(send("delete_permanent", {{"path", item.string()}}), kOk);
  EXPECT_FALSE(fs::exists(trash() / "info/old.txt.trashinfo"));
}

// A restore needs an item that is in the Trash, and an originalPath that differs from its record
// is refused, even inside the home folder.
TEST_F(TrashCommands, RestoreRefusesForeignItemsAndOtherDestinations) {
  const std::string recorded = (home() / "docs/notes.txt").string();
  auto item = add_item("notes.txt", "n", &recorded);
  std::ofstream(home() / "loose.txt") << "l";
  fs::create_directories(home() / "docs");
  // The dotted path leads to the Trash's info folder, which exists, so its refusal comes from the
  // dots and not from a missing file.
  const std::pair<json, std::string> cases[] = {
      {{{"trashPath", (home() / "loose.txt").string()}}, "File not found"},
      {{{"trashPath", (trash() / "files/../files/../info").string()}},
       "Path must not contain . or ..: " + (trash() / "files/../files/../info").string()},
      {{{"trashPath", (trash() / "files/missing").string()}}, "File not found"},
      {{{"trashPath", item.string()}, {"originalPath", "/etc/passwd"}}, "Restore location is not allowed: /etc/passwd"},
      {{{"trashPath", item.string()}, {"originalPath", (home() / "elsewhere.txt").string()}},
       "Restore location is not allowed: " + (home() / "elsewhere.txt").string()},
  };
  for (const auto& [args, text] : cases) {
    SCOPED_TRACE(args.dump());
    EXPECT_EQ(send("restore_trash", args), fail(text));
  }
  EXPECT_TRUE(fs::exists(item));
  EXPECT_TRUE(fs::exists(home() / "loose.txt"));
}

// With no strategy given, a taken destination is left alone and the item lands beside it with the
// time in seconds added to its name.
TEST_F(TrashCommands, RestoreBesideATakenDestinationUnderANewName) {
  fs::create_directories(home() / "docs");
  // The number goes before the last dot, so archive.tar.gz becomes archive.tar_N.gz. The leading
  // dot of .profile starts no extension, and a name without a dot gets the number at its end.
  const std::vector<std::pair<std::string, std::string>> names = {
      {"notes.txt", "notes_{}.txt"}, {"archive.tar.gz", "archive.tar_{}.gz"}, {".profile", ".profile_{}"},
      {"Photos", "Photos_{}"}};
  for (const auto& [name, pattern] : names) {
    SCOPED_TRACE(name);
    const std::string original = (home() / "docs" / name).string();
    std::ofstream(original) << "old";
    auto item = add_item(name, "new", &original);
    // The driver picks its second somewhere between the two clock readings. If before is 1000 and
    // after is 1001, both notes_1000.txt and notes_1001.txt are accepted; comparing with a single
    // reading would fail now and then.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto reply = json::parse(send("restore_trash", {{"trashPath", item.string()}, {"originalPath", original}}));
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string got = reply["reply"]["data"]["restored_to"];
    bool matched = false;
    for (auto s = before; s <= after; ++s) {
      std::string want = pattern;
      want.replace(want.find("{}"), 2, std::to_string(s));
      matched = matched || got == (home() / "docs" / want).string();
    }
    EXPECT_TRUE(matched) << got;
    EXPECT_EQ(read(got), "new");
    EXPECT_EQ(read(original), "old");
  }
}

// Two items recorded for one path are restored five times each in a single run. Which calls win is
// left open; what must hold is that both contents still exist exactly once, in docs or in the
// Trash.
TEST_F(TrashCommands, ParallelRestoresOfOnePathLoseNothing) {
  const std::string original = (home() / "docs/same.txt").string();
  fs::create_directories(home() / "docs");
  auto one = add_item("same.txt", "one", &original);
  auto two = add_item("same.2.txt", "two", &original);
  std::vector<std::pair<std::string, json>> calls;
  for (int i = 0; i < 10; ++i)
    calls.push_back({"restore_trash", {{"trashPath", (i % 2 ? two : one).string()}, {"originalPath", original}}});
  int restored = 0;
  for (const auto& line : send_all(calls)) {
    auto reply = json::parse(line)["reply"];
    if (reply["success"] == true) {
      ++restored;
      continue;
    }
    const std::string error = reply["error"];
    // The refusals allowed to a losing call: its item was already restored, or the destination got
    // taken in the meantime.
    EXPECT_TRUE(error == "File not found" || error.starts_with("Destination unexpectedly exists: ")) << error;
  }
  // A multiset, because a set would hide a content that was copied instead of moved.
  std::multiset<std::string> contents;
  for (const auto& entry : fs::directory_iterator(home() / "docs")) contents.insert(read(entry.path()));
  for (const auto& entry : fs::directory_iterator(trash() / "files")) contents.insert(read(entry.path()));
  EXPECT_EQ(contents, (std::multiset<std::string>{"one", "two"}));
  // Without this, ten refusals that leave both items in the Trash would pass the check above.
  EXPECT_GE(restored, 1);
}

// The strategy is sent in capitals with blanks around it and must still count as overwrite;
// otherwise restored_to would not be the taken path.
TEST_F(TrashCommands, OverwriteReplacesALinkAndKeepsItsTarget) {
  testsupport::TempDir target;
  target.write("precious.txt", "p");
  fs::create_directories(home() / "docs");
  const std::string original = (home() / "docs/data").string();
  fs::create_directory_symlink(target.path(), original);
  auto item = add_item("data", "restored", &original);
  EXPECT_EQ(send("restore_trash", {{"trashPath", item.string()}, {"originalPath", original}, {"strategy", " OVERWRITE "}}),
            R"({"reply":{"success":true,"data":{"restored_to":)" + json(original).dump() + "}}}");
  EXPECT_EQ(read(original), "restored");
  EXPECT_EQ(read(target.path() / "precious.txt"), "p");
  // One entry in docs means that no renamed copy and no set-aside link stayed behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(home() / "docs"), fs::directory_iterator()), 1);
}

// An item recorded under /usr/share goes to the home folder under its file name. The probe runs
// first, since the real restore takes the item away, and both must name the same destination.
TEST_F(TrashCommands, ARecordIntoASystemFolderRestoresHomeAndProbeSaysSo) {
  const std::string recorded = "/usr/share/x.conf";
  auto item = add_item("x.conf", "c", &recorded);
  const std::string home_dest = (home() / "x.conf").string();
  EXPECT_EQ(send("restore_trash", {{"trashPath", item.string()}, {"originalPath", recorded}, {"strategy", " Probe"}}),
            R"({"reply":{"success":true,"data":{"conflict":false,"dest":)" + json(home_dest).dump() + "}}}");
  EXPECT_TRUE(fs::exists(item));
  EXPECT_EQ(send("restore_trash", {{"trashPath", item.string()}, {"originalPath", recorded}}),
            R"({"reply":{"success":true,"data":{"restored_to":)" + json(home_dest).dump() + "}}}");
  EXPECT_EQ(read(home_dest), "c");
}

// The byte 0xFF never occurs in UTF-8. The restore must work with the raw name, while the name
// with the replacement character must not be taken for it.
TEST_F(TrashCommands, RestoresANameThatIsNotUtf8ToItsRawBytes) {
  const std::string raw = "bad\xff.txt";
  const std::string look_alike = "bad\xef\xbf\xbd.txt";  // how it is shown, never a name for it
  const std::string escaped = (home() / "bad%FF.txt").string();
  add_item(raw, "r", &escaped);
  auto refused = send("restore_trash", {{"trashPath", (trash() / "files" / look_alike).string()},
                                        {"originalPath", (home() / look_alike).string()}});
  EXPECT_EQ(json::parse(refused)["reply"]["success"], false) << refused;
  EXPECT_EQ(read(trash() / "files" / raw), "r");
  // The name as the page was given it: the byte as U+DC80 + byte.
  auto reply = send("restore_trash", {{"trashPath", (trash() / "files" / raw).string()},
                                      {"originalPath", (home() / raw).string()}});
  EXPECT_EQ(reply, R"({"reply":{"success":true,"data":{"restored_to":")" + (home() / "bad").string() + R"(\udcff.txt"}}})");
  EXPECT_EQ(read(home() / raw), "r");
  EXPECT_TRUE(fs::is_empty(trash() / "files"));
}

// Mixes a complete item, one with a broken record, one without a record and a record without an
// item. All four are listed, with empty or zero values for what can't be known.
TEST_F(TrashCommands, ListsRecordsThenLooseItemsAndEmptiesEverything) {
  const std::string a = (home() / "a.txt").string();
  add_item("a.txt", "aaa", &a, "2024-02-26T08:41:29");
  // %zz is no valid escape and the date can't be read, so both fields are expected empty while the
  // row itself stays.
  const std::string bad = "/x%zz";
  add_item("bad", "", &bad, "not a date");
  add_item("loose", "12345", nullptr);
  fs::create_directories(trash() / "info");
  std::ofstream(trash() / "info/ghost.trashinfo") << "[Trash Info]\nPath=/gone/ghost\n";
  const std::string files = (trash() / "files").string();
  // nlohmann::json keeps object keys sorted, so this dump matches a row from the reply character
  // by character.
  auto row = [&](const std::string& date, const std::string& name, const std::string& original, int size) {
    return json{{"deleted_at", date}, {"is_dir", false}, {"name", name}, {"original_path", original},
                {"path", files + "/" + name}, {"size", size}}.dump();
  };
  auto reply = json::parse(send("list_trash", json::object()));
  ASSERT_EQ(reply["reply"]["success"], true);
  std::vector<std::string> rows;
  for (const auto& r : reply["reply"]["data"]) rows.push_back(r.dump());
  ASSERT_EQ(rows.size(), 4u);
  // Records come first, in the folder's own order; then the item without one.
  std::vector<std::string> records(rows.begin(), rows.begin() + 3);
  // Sorted because a folder's order is not fixed. The texts start with deleted_at, so the two rows
  // with an empty date come before a.txt, and "bad" comes before "ghost" by name.
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records, (std::vector<std::string>{row("", "bad", "", 0), row("", "ghost", "/gone/ghost", 0),
                                               row("2024-02-26 08:41:29", "a.txt", a, 3)}));
  EXPECT_EQ(rows[3], row("", "loose", "", 5));
  EXPECT_EQ(send("empty_trash", {{"ignored", 1}}), kOk);
  EXPECT_TRUE(fs::is_empty(trash() / "files"));
  // The ghost record has no item in files/, so emptying has to clear info/ as well and not just
  // the records of the items it removes.
  EXPECT_TRUE(fs::is_empty(trash() / "info"));
  EXPECT_EQ(send("get_trash_path", json::object()), R"({"reply":{"success":true,"data":)" + json(files).dump() + "}}");
}

// A reader that opened this record and waited for a writer would never answer. The item must be
// listed as if it had no record.
TEST_F(TrashCommands, ARecordThatIsAFifoIsNeverWaitedOn) {
  add_item("f", "x", nullptr);
  ASSERT_EQ(std::system(("mkfifo '" + (trash() / "info/f.trashinfo").string() + "'").c_str()), 0);
  auto reply = json::parse(send("list_trash", json::object()));
  ASSERT_EQ(reply["reply"]["success"], true) << reply.dump();
  ASSERT_EQ(reply["reply"]["data"].size(), 1u);
  EXPECT_EQ(reply["reply"]["data"][0]["name"], "f");
  EXPECT_EQ(reply["reply"]["data"][0]["original_path"], "");
}

}  // namespace

namespace {

// A trashed folder is listed with the size of what it holds; a trashed link
// to a folder is not followed for its size.
TEST_F(TrashCommands, AFolderIsListedWithTheSizeOfWhatItHolds) {
  // The sizes are 3, 5 and 7 bytes, 15 in total; counting the top level alone would give 8.
  // Following the link to big would show 4096 where 0 is expected.
  fs::create_directories(home() / "work/album/inner");
  std::ofstream(home() / "work/album/a.jpg") << "abc";
  std::ofstream(home() / "work/album/b.jpg") << "defgh";
  std::ofstream(home() / "work/album/inner/c.jpg") << "ijklmno";
  fs::create_directories(home() / "big");
  std::ofstream(home() / "big/large.bin") << std::string(4096, 'x');
  fs::create_directory_symlink(home() / "big", home() / "work/to-big");
  for (const char* name : {"album", "to-big"})
    ASSERT_EQ(send("delete_path", {{"path", (home() / "work" / name).string()}}), kOk) << name;
  auto listed = json::parse(send("list_trash", json::object()));
  std::map<std::string, std::pair<bool, std::uint64_t>> rows;
  for (const auto& row : listed["reply"]["data"]) rows[row["name"]] = {row["is_dir"], row["size"]};
  const std::map<std::string, std::pair<bool, std::uint64_t>> want = {{"album", {true, 15}}, {"to-big", {true, 0}}};
  EXPECT_EQ(rows, want) << listed.dump();
}

// Hands `top` and everything in it to `uid`; links themselves, never their targets.
void hand_tree_to(const fs::path& top, int uid) {
  // A failed ASSERT returns from this function but not from its caller. The iterator below does
  // not enter linked folders by default, and lchown changes a link itself, so nothing outside the
  // tree changes owner.
  ASSERT_EQ(::lchown(top.c_str(), uid, uid), 0) << top;
  for (const auto& e : fs::recursive_directory_iterator(top))
    ASSERT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

// Empty Trash that can remove only part of the Trash: what went is gone with
// its record, what stayed keeps its record, and the reply says how many went
// and names each that stayed. As root nothing is refused, so the driver runs
// as a user of its own, and what it may not remove is a folder of root's.
class EmptyTrashPartly : public trashtest::TrashFixture {
 protected:
  void SetUp() override {
    if (!testsupport::can_switch_user())
      GTEST_SKIP() << "root removes anything: a refusal needs a user other than root (root, setpriv and prlimit)";
    // The limited user has to pass through the test's folder to reach home and config; execute
    // permission for others allows that without letting them list it.
    fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
  }

  // An item with its record; a folder holding one file when `folder`.
  void item(const std::string& name, bool folder) const {
    const std::string original = (home() / name).string();
    add_item(name, "x", &original);
    if (!folder) return;
    // add_item made a plain file, and create_directories can't make a folder where a file has the
    // name. The record it wrote stays and now serves the folder.
    fs::remove(trash() / "files" / name);
    fs::create_directories(trash() / "files" / name);
    std::ofstream(trash() / "files" / name / "inside.txt") << "in";
  }

  // Returns the answer without the outer "reply" object that send keeps, which is why the expected
  // texts in the test begin with "success".
  std::string empty_as_user() const {
    testsupport::DriverOptions options;
    options.config_home = config();
    options.wrapper = testsupport::as_limited_user(64);
    testsupport::DriverSession session(options);
    auto answer = session.call("empty_trash");
    session.finish();
    return answer.raw;
  }

  // Sorted so that the result can be compared with a case's stuck list, which therefore has to be
  // written in sorted order.
  std::vector<std::string> names_in(const fs::path& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Rebuilds the Trash for each case, empties it as the limited user, and compares the reply with
// what is left in files/ and info/.
TEST_F(EmptyTrashPartly, SaysHowManyWentAndNamesEachThatStayed) {
  struct Case {
    std::string label;
    std::vector<std::string> removable;  // the user's own: files, and one folder
    std::vector<std::string> stuck;      // folders of root's with a file inside
    std::string reply;                   // filled below
  };
  const std::string files = (trash() / "files").string();
  std::vector<Case> cases = {
      {"three go, two stay", {"a.txt", "b.txt", "box"}, {"locked1", "locked2"}, {}},
      {"nothing goes", {}, {"locked1"}, {}},
      {"all go", {"a.txt", "box"}, {}, {}},
  };
  // The reply as the page receives it.
  auto failed = [](const std::string& error) { return R"({"success":false,"error":)" + json(error).dump() + "}"; };
  // Items are counted, not files: a.txt, b.txt and box make 3, although box also holds a file.
  cases[0].reply = failed("Failed to empty the Recycle Bin (0x80070005).\nRemoved: 3\nNot removed: " + files +
                          "/locked1\nNot removed: " + files + "/locked2");
  cases[1].reply = failed("Failed to empty the Recycle Bin (0x80070005).\nRemoved: 0\nNot removed: " + files + "/locked1");
  cases[2].reply = testsupport::kSucceeded;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The test itself runs as root here, so it can clear the folders the case before left behind.
    fs::remove_all(trash());
    fs::create_directories(trash() / "files");
    fs::create_directories(trash() / "info");
    for (const auto& name : c.removable) item(name, name == "box");
    for (const auto& name : c.stuck) item(name, true);
    // The order matters: home contains the Trash, so handing it over after the stuck folders were
    // given to root would make them the user's again and nothing would be refused.
    hand_tree_to(home(), testsupport::lone_uid());
    hand_tree_to(config(), testsupport::lone_uid());
    // files/ belongs to the user, who could remove an empty folder of root's from it. The file
    // inside, which the user may not unlink, is what makes the folder stay.
    for (const auto& name : c.stuck) hand_tree_to(trash() / "files" / name, 0);

    EXPECT_EQ(empty_as_user(), c.reply);
    // What stayed is in files/ with its record; what went left no record.
    std::vector<std::string> records;
    for (const auto& name : c.stuck) records.push_back(name + ".trashinfo");
    EXPECT_EQ(names_in(trash() / "files"), c.stuck);
    EXPECT_EQ(names_in(trash() / "info"), records);
    // A folder that could not be removed must also keep its content, not be left half emptied.
    for (const auto& name : c.stuck) EXPECT_EQ(read(trash() / "files" / name / "inside.txt"), "in");
  }
}

}  // namespace
