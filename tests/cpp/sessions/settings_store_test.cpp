#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>

#include "cmds/app_cmds.h"
#include "platform/files.h"
#include "sessions/app_state.h"
#include "engines/acts/entries.h"
#include "sessions/settings_store.h"
#include "support/driver_pipe.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using testsupport::slurp;

// A settings file and its session, made when first used (after the test
// has laid out the file, as a start finds it); reopen() starts again.
struct Store {
  testsupport::TempDir dir;
  fs::path file = dir.path() / "vantorel" / "settings.json";
  std::unique_ptr<sessions::SettingsSession> made;

  sessions::SettingsSession& session() {
    if (!made) made = std::make_unique<sessions::SettingsSession>(file);
    return *made;
  }
  void reopen() { made.reset(); }

  // The replies save_settings and load_settings make of the store's results;
  // `replace`: the save is Preferences' (replace_unreadable).
  std::string save(const json& value, bool replace = false) {
    auto written = settings::write_settings(session(), value, json(), replace);
    return ipc::serialize_command_reply(written ? ipc::CommandReply::ok() : ipc::CommandReply::fail(written.error()));
  }
  std::string load() {
    auto value = settings::read_settings(session());
    return ipc::serialize_command_reply(value ? ipc::CommandReply::ok(*value) : ipc::CommandReply::fail(value.error()));
  }
};

// The protection the settings file at `file` gives `path`, as a session started on it judges it.
std::optional<std::string> protection(const fs::path& file, std::string_view path) {
  return entries::protected_refusal(path, settings::protected_folders(settings::read_file(file)));
}

using testsupport::kSucceeded;
constexpr const char* kFailed = R"({"success":false,"error":"Failed to save settings"})";

TEST(Settings, WritesSortedTwoSpaceJsonAndMergesTopLevelKeys) {
  Store s;
  ASSERT_EQ(s.save(json{{"settings", {{"zeta", {{"b", 1}, {"a", json::array()}}}, {"Alpha", json::object()}}}}), kSucceeded);
  EXPECT_EQ(slurp(s.file), "{\n  \"Alpha\": {},\n  \"zeta\": {\n    \"a\": [],\n    \"b\": 1\n  }\n}");

  // A member replaces its old value whole; others stay.
  ASSERT_EQ(s.save(json{{"settings", {{"zeta", {{"c", true}}}}}}), kSucceeded);
  EXPECT_EQ(s.load(), R"({"success":true,"data":{"Alpha":{},"zeta":{"c":true}}})");
  EXPECT_FALSE(fs::exists(s.file.parent_path() / "settings.json.tmp"));
}

TEST(Settings, UnwrapsAnInnerSettingsObjectOnlyOnce) {
  struct Case { json value; std::string expected_data; };
  const Case cases[] = {
      {json{{"settings", {{"a", 1}}}, {"dropped", 2}}, R"({"a":1})"},
      {json{{"settings", 5}, {"b", 2}}, R"({"b":2,"settings":5})"},
      {json{{"settings", {{"settings", {{"x", 1}}}}}}, R"({"settings":{"x":1}})"},
      {json{{"settings", json::object()}}, R"({})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    Store s;
    ASSERT_EQ(s.save(c.value), kSucceeded);
    EXPECT_EQ(s.load(), R"({"success":true,"data":)" + c.expected_data + "}");
  }
}

TEST(Settings, ReadingRuleAndRefusedSaves) {
  struct Case { std::string content; std::string loaded; json save; std::string saved; };
  const Case cases[] = {
      {"[1,2]", R"({"success":true,"data":[1,2]})", json{{"a", 1}}, kFailed},
      {"null", R"({"success":true,"data":null})", json{{"a", 1}}, kFailed},
      {"{\"a\":1}", R"({"success":true,"data":{"a":1}})", json::array(), kFailed},
      {"{\"a\":1}", R"({"success":true,"data":{"a":1}})", json("text"), kFailed},
      // Not JSON: kept for the user to mend; only Preferences replaces it.
      {"{\"a\":1} trailing", R"({"success":true,"data":{}})", json{{"b", 1}}, kFailed},
      {"\xEF\xBB\xBF{\"a\":1}", R"({"success":true,"data":{}})", json{{"b", 1}}, kFailed},
      {"", R"({"success":true,"data":{}})", json{{"b", 1}}, kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    Store s;
    testsupport::write_rested(s.file, c.content);
    EXPECT_EQ(s.load(), c.loaded);
    EXPECT_EQ(s.save(c.save), c.saved);
    if (c.saved == kFailed) {
      EXPECT_EQ(slurp(s.file), c.content) << "a refused save leaves the file alone";
    }
  }
}

TEST(Settings, KeepsAnUnparsableFileAsideBeforeReplacingIt) {
  Store s;
  testsupport::write_rested(s.file, "{\"theme\": \"dark\",");
  EXPECT_EQ(s.save(json{{"lang", "de"}}), kFailed) << "only Preferences replaces it";
  EXPECT_EQ(slurp(s.file), "{\"theme\": \"dark\",");
  EXPECT_FALSE(fs::exists(s.file.parent_path() / "settings.json.corrupt"));
  ASSERT_EQ(s.save(json{{"lang", "de"}}, true), kSucceeded);
  EXPECT_EQ(slurp(s.file.parent_path() / "settings.json.corrupt"), "{\"theme\": \"dark\",");
  EXPECT_EQ(s.load(), R"({"success":true,"data":{"lang":"de"}})");
}

// A file that does not parse and was written just now may be half written
// by a program that waits for the processor: the save fails and leaves it
// alone; once it has rested, the next save sets it aside.
TEST(Settings, AFileThatDoesNotParseIsSetAsideOnlyOnceItHasRested) {
  Store s;
  const std::string half = "{\"theme\": \"da";
  s.dir.write("vantorel/settings.json", half);
  EXPECT_EQ(s.save(json{{"lang", "de"}}, true), kFailed);
  EXPECT_EQ(slurp(s.file), half);
  EXPECT_FALSE(fs::exists(s.file.parent_path() / "settings.json.corrupt"));
  testsupport::write_rested(s.file, half);
  EXPECT_EQ(s.save(json{{"lang", "de"}}, true), kSucceeded);
  EXPECT_EQ(slurp(s.file.parent_path() / "settings.json.corrupt"), half);
}

// A file the store cannot read as settings, whether corrupt or longer than
// any file it writes, is set aside whole by Preferences' save, which starts
// from defaults; every later save succeeds.
TEST(Settings, AFileTooLongOrCorruptIsSetAsideAndSavesGoOn) {
  const std::string too_long = "{\"big\": \"" + std::string(settings::kMaxSettingsBytes, 'x') + "\"}";
  const std::pair<std::string, std::string> cases[] = {
      {"corrupt", "{\"theme\": \"dark\","},
      {"too long", too_long},
  };
  for (const auto& [label, content] : cases) {
    SCOPED_TRACE(label);
    Store s;
    testsupport::write_rested(s.file, content);
    EXPECT_EQ(s.load(), R"({"success":true,"data":{}})");
    ASSERT_EQ(s.save(json{{"lang", "de"}}, true), kSucceeded);
    EXPECT_EQ(slurp(s.file.parent_path() / "settings.json.corrupt"), content);
    ASSERT_EQ(s.save(json{{"theme", "light"}}), kSucceeded);
    EXPECT_EQ(s.load(), R"({"success":true,"data":{"lang":"de","theme":"light"}})");
  }
}

// Another process may hold the file's lock for ever: a save waits a bounded
// time, fails, and leaves the file alone; once the lock is free saves work.
TEST(Settings, ALockHeldElsewhereFailsTheSaveAfterABoundedWait) {
  Store s;
  s.dir.write("vantorel/settings.json", "{\"keep\": 1}");
  {
    auto held = platform::FileLock::acquire(s.file.parent_path() / "settings.json.lock", settings::kLockWait);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(s.save(json{{"a", 1}}), kFailed);
    EXPECT_EQ(slurp(s.file), "{\"keep\": 1}");
  }
  EXPECT_EQ(s.save(json{{"a", 1}}), kSucceeded);
  EXPECT_EQ(s.load(), R"({"success":true,"data":{"a":1,"keep":1}})");
}

// The end's wait for the saves covers the wait for the lock: a lock held
// past a save's own wait but let go within the end's deadline still lets
// the save be written.
TEST(Settings, TheEndsWaitCoversTheLockWait) {
  Store s;
  s.dir.write("vantorel/settings.json", "{\"keep\": 1}");
  auto taken = platform::FileLock::acquire(s.file.parent_path() / "settings.json.lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(taken.has_value());
  std::optional<platform::FileLock> held(std::move(*taken));
  ASSERT_TRUE(s.session().save(json{{"a", 1}}, nullptr).has_value());
  const auto asked = std::chrono::steady_clock::now();
  std::jthread release([&] {
    std::this_thread::sleep_until(asked + settings::kLockWait + std::chrono::milliseconds(500));
    held.reset();
  });
  EXPECT_TRUE(s.session().flush(settings::kExitSaveWait));
  EXPECT_GT(std::chrono::steady_clock::now() - asked, settings::kLockWait) << "the lock was held past a save's own wait";
  EXPECT_EQ(settings::read_file(s.file), (json{{"a", 1}, {"keep", 1}}));
}

// A list saved with the list it was made from keeps what the file gained
// meanwhile (first, newest first) and loses what the file lost meanwhile;
// without a base, or over a value that is no list, the list replaces it.
TEST(Settings, AListSavedWithItsBaseMergesIntoTheFilesList) {
  struct Case { std::string label; json file; json save; json base; json stored; };
  const Case cases[] = {
      {"both added", {"t", "o"}, {"m", "o"}, {"o"}, {"t", "m", "o"}},
      {"I removed one", {"t", "a", "b"}, {"b"}, {"a", "b"}, {"t", "b"}},
      {"they removed one", {"b"}, {"m", "a", "b"}, {"a", "b"}, {"m", "b"}},
      {"both added the same", {"x", "o"}, {"x", "o"}, {"o"}, {"x", "o"}},
      {"no base", {"t", "o"}, {"m", "o"}, nullptr, {"m", "o"}},
      {"no list stored", "text", {"m"}, json::array(), {"m"}},
      {"objects compare whole", json::array({{{"path", "/t"}}, {{"path", "/o"}}}),
       json::array({{{"path", "/m"}}, {{"path", "/o"}}}), json::array({{{"path", "/o"}}}),
       json::array({{{"path", "/t"}}, {{"path", "/m"}}, {{"path", "/o"}}})},
      // Names that are not UTF-8 compare by their bytes: E8 and E9 are two
      // folders, however alike they look on screen.
      {"bytes that are not UTF-8", {"/T\xe9l", "/o"}, {"/m\xff", "/o"}, {"/o"}, {"/T\xe9l", "/m\xff", "/o"}},
      {"they removed a look-alike", {"/o"}, {"/T\xe8l", "/T\xe9l", "/o"}, {"/T\xe9l", "/o"}, {"/T\xe8l", "/o"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Store s;
    s.dir.write("vantorel/settings.json", settings::written_form(json{{"list", c.file}, {"keep", 1}}));
    json bases = c.base.is_null() ? json() : json{{"list", c.base}};
    auto written = settings::write_settings(s.session(), json{{"list", c.save}}, bases);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(settings::read_file(s.file), (json{{"list", c.stored}, {"keep", 1}}));
    EXPECT_EQ(*s.session().value(), (json{{"list", c.stored}, {"keep", 1}})) << "the session shows what is stored";
  }
}

// An object of records by key (the scan snapshots by path) saved with the
// object it was made from merges per key: a record only this save changed
// is its, one only the file changed (or added) stays, one this save removed
// goes. Without a base, or over a value that is no object, it replaces it.
TEST(Settings, AKeyedObjectSavedWithItsBaseMergesPerKey) {
  struct Case { std::string label; json file; json save; json base; json stored; };
  const json a1{{"size", 1}}, a2{{"size", 2}}, b1{{"size", 10}}, b2{{"size", 20}};
  const Case cases[] = {
      {"both added", {{"/t", a1}}, {{"/m", b1}}, json::object(), {{"/m", b1}, {"/t", a1}}},
      {"both changed other keys", {{"/a", a2}, {"/b", b1}}, {{"/a", a1}, {"/b", b2}}, {{"/a", a1}, {"/b", b1}},
       {{"/a", a2}, {"/b", b2}}},
      {"I removed one", {{"/a", a1}, {"/b", b1}, {"/t", a1}}, {{"/b", b1}}, {{"/a", a1}, {"/b", b1}},
       {{"/b", b1}, {"/t", a1}}},
      {"they removed one I kept", {{"/b", b1}}, {{"/a", a1}, {"/b", b1}, {"/m", a2}}, {{"/a", a1}, {"/b", b1}},
       {{"/b", b1}, {"/m", a2}}},
      {"both changed the same key: mine", {{"/a", a2}}, {{"/a", b2}}, {{"/a", a1}}, {{"/a", b2}}},
      {"no base", {{"/t", a1}}, {{"/m", b1}}, nullptr, {{"/m", b1}}},
      {"no object stored", "text", {{"/m", b1}}, json::object(), {{"/m", b1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Store s;
    s.dir.write("vantorel/settings.json", settings::written_form(json{{"snaps", c.file}, {"keep", 1}}));
    json bases = c.base.is_null() ? json() : json{{"snaps", c.base}};
    auto written = settings::write_settings(s.session(), json{{"snaps", c.save}}, bases);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(settings::read_file(s.file), (json{{"snaps", c.stored}, {"keep", 1}}));
    EXPECT_EQ(*s.session().value(), (json{{"snaps", c.stored}, {"keep", 1}})) << "the session shows what is stored";
  }
}

// Saves land in the order they were asked for, and a read between them
// answers at once with every save asked before it.
TEST(Settings, SavesLandInTheOrderTheyWereAskedFor) {
  Store s;
  std::vector<std::string> answers;
  for (const char* value : {"first", "second", "third"}) {
    ASSERT_TRUE(s.session().save(json{{"k", value}}, {}).has_value());
    answers.push_back(s.session().value()->at("k").get<std::string>());
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_TRUE(s.session().flush(std::chrono::seconds(60)));
  EXPECT_EQ(settings::read_file(s.file), json({{"k", "third"}}));
}

// Paths whose names are not UTF-8 (the scan history, favourites, protected
// folders) are kept as their bytes: the file holds them in the wire form and
// gives them back unchanged.
TEST(Settings, KeepsPathsThatAreNotUtf8) {
  Store s;
  const std::string path = "/data/T\xe9l";
  ASSERT_EQ(s.save(json{{"scan_history", {path, "/home"}}, {"protectedFolders", {path}}}), kSucceeded);
  EXPECT_EQ(slurp(s.file),
            "{\n  \"protectedFolders\": [\n    \"/data/T\\udce9l\"\n  ],\n  \"scan_history\": [\n"
            "    \"/data/T\\udce9l\",\n    \"/home\"\n  ]\n}");
  EXPECT_EQ(s.load(), R"({"success":true,"data":{"protectedFolders":["/data/T\udce9l"],"scan_history":["/data/T\udce9l","/home"]}})");
  EXPECT_EQ(settings::read_file(s.file)["scan_history"][0], path);
  EXPECT_TRUE(protection(s.file, path + "/x").has_value());
  // A later save keeps them.
  ASSERT_EQ(s.save(json{{"lang", "de"}}), kSucceeded);
  EXPECT_EQ(settings::read_file(s.file)["scan_history"][0], path);
}

TEST(Settings, MissingFolderIsCreatedAndUnreadableFileFailsTheSave) {
  Store s;
  ASSERT_FALSE(fs::exists(s.file.parent_path()));
  EXPECT_EQ(s.save(json{{"a", 1}}), kSucceeded);
  EXPECT_EQ(slurp(s.file), "{\n  \"a\": 1\n}");

  // A settings "file" that cannot be read must not be replaced by the new members alone.
  Store blocked;
  fs::create_directories(blocked.file);
  EXPECT_EQ(blocked.save(json{{"a", 1}}), kFailed);
  EXPECT_TRUE(fs::is_directory(blocked.file));
}

TEST(Settings, ConcurrentSavesLoseNothing) {
  Store s;
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  s.session();
  std::vector<std::jthread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&s, t] {
      for (int i = 0; i < kEach; ++i) settings::write_settings(s.session(), json{{"k" + std::to_string(t) + "_" + std::to_string(i), i}});
    });
  writers.clear();
  json saved = settings::read_file(s.file);
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(kThreads * kEach));
}

// `levels` arrays around a number, built without recursion.
json nested_arrays(int levels) {
  json value = 1;
  for (int i = 0; i < levels; ++i) {
    json outer = json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

TEST(Settings, RefusesValuesNestedTooDeepOrTooLarge) {
  struct Case { std::string name; json value; std::string saved; };
  std::vector<Case> cases;
  cases.push_back({"64 levels", nested_arrays(64), kSucceeded});
  cases.push_back({"65 levels", nested_arrays(65), kFailed});
  // 20,000 levels would write hundreds of megabytes of indentation.
  cases.push_back({"20000 levels", nested_arrays(20000), kFailed});
  cases.push_back({"over 1 MiB", json(std::string(settings::kMaxSettingsBytes, 'x')), kFailed});
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store s;
    s.dir.write("vantorel/settings.json", "{\"keep\": 1}");
    json value = json::object();
    value["deep"] = std::move(c.value);
    EXPECT_EQ(s.save(value), c.saved);
    if (c.saved == kFailed) EXPECT_EQ(slurp(s.file), "{\"keep\": 1}");
    else EXPECT_EQ(settings::read_file(s.file)["keep"], 1);
  }
}

TEST(Settings, AFileNestedPastTheParserCapIsCorrupt) {
  Store s;
  const std::string bomb = std::string(100000, '[') + std::string(100000, ']');
  testsupport::write_rested(s.file, bomb);
  EXPECT_EQ(s.load(), R"({"success":true,"data":{}})");
  EXPECT_FALSE(protection(s.file, "/home").has_value());
  ASSERT_EQ(s.save(json{{"lang", "de"}}, true), kSucceeded);
  EXPECT_EQ(slurp(s.file.parent_path() / "settings.json.corrupt"), bomb);
  EXPECT_EQ(s.load(), R"({"success":true,"data":{"lang":"de"}})");
}

// Two processes (two drivers here) save into one folder at once while a
// third reads the file from outside: every save answered success is in the
// file afterwards, each process's last save of a shared key is the one that
// stays, no read ever meets a torn file, and nothing is set aside.
TEST(Settings, TwoProcessesSavingLoseNothing) {
  testsupport::TempDir config;
  constexpr int kEach = 120;
  auto requests = [](const std::string& who) {
    std::vector<std::string> lines;
    for (int i = 0; i < kEach; ++i)
      lines.push_back(R"({"id":)" + std::to_string(i) + R"(,"cmd":"save_settings","args":{"settings":{")" + who +
                      std::to_string(i) + R"(":)" + std::to_string(i) + R"(,")" + who + R"(_last":)" + std::to_string(i) +
                      "}}}");
    return lines;
  };
  testsupport::DriverRun first, second;
  const fs::path file = config.path() / "vantorel" / "settings.json";
  std::atomic<bool> writing{true};
  int whole_reads = 0;
  std::vector<std::string> torn;
  {
    std::jthread reader([&] {
      while (writing) {
        std::ifstream in(file);
        if (!in) continue;
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (json::parse(text, nullptr, false).is_object()) ++whole_reads;
        else torn.push_back(text);
      }
    });
    {
      std::jthread a([&] { first = testsupport::run_driver(requests("a"), config.path()); });
      std::jthread b([&] { second = testsupport::run_driver(requests("b"), config.path()); });
    }
    writing = false;
  }
  EXPECT_TRUE(torn.empty()) << torn.size() << " torn reads, first: " << torn.front();
  EXPECT_GT(whole_reads, 0) << "the reader met the file while it was written";
  for (const auto* run : {&first, &second}) {
    EXPECT_EQ(run->exit_code, 0);
    ASSERT_EQ(run->lines.size(), static_cast<std::size_t>(kEach));
    for (const auto& line : run->lines) EXPECT_NE(line.find(R"("reply":{"success":true})"), std::string::npos) << line;
  }
  const fs::path folder = config.path() / "vantorel";
  json saved = settings::read_file(folder / "settings.json");
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved.size(), static_cast<std::size_t>(2 * kEach + 2));
  EXPECT_EQ(saved.value("a_last", -1), kEach - 1);
  EXPECT_EQ(saved.value("b_last", -1), kEach - 1);
  EXPECT_FALSE(fs::exists(folder / "settings.json.corrupt"));
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << entry.path();
}

// A context whose settings file is `file`, with a pool for the commands
// that read or write it.
struct Commands {
  explicit Commands(const fs::path& file)
      : ctx{std::make_shared<sessions::AppState>(file, platform::monotonic_now()), &host, &pool} {}
  testsupport::RecordingHost host;
  ipc::BlockingPool pool;
  cmds::CommandContext ctx;
};

// "disable_tray" has one meaning for both of its readers, the window as it
// starts and get_tray_enabled: the page writes a boolean and only true hides
// the tray; any other value, or a file that is not an object, does not.
TEST(Settings, BothTrayReadersTakeDisableTrayAlike) {
  const std::pair<std::string, bool> cases[] = {
      {R"({"disable_tray": true})", true},    {R"({"disable_tray": false})", false},
      {R"({"disable_tray": "true"})", false}, {R"({"disable_tray": 1})", false},
      {R"({"disable_tray": 0})", false},      {R"({"disable_tray": null})", false},
      {R"({"disable_tray": [true]})", false}, {"{}", false},
      {"[true]", false},                      {"true", false},
      {"not json", false},
  };
  for (const auto& [content, disabled] : cases) {
    SCOPED_TRACE(content);
    testsupport::TempDir dir;
    auto file = dir.write("vantorel/settings.json", content);
    EXPECT_EQ(settings::startup_settings(settings::read_file(file)).tray_disabled, disabled);
    Commands run(file);
    auto sink = std::make_shared<testsupport::Answered>();
    cmds::get_tray_enabled(run.ctx, testsupport::make_call("get_tray_enabled", json::object(), sink));
    auto answer = sink->wait_first();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->kind, ipc::Answer::Kind::resolve);
    EXPECT_EQ(answer->text, disabled ? "false" : "true");
  }
}

// get_tray_enabled, like every reader, answers from the session's value
// without waiting for the writer: the save asked before it counts while its
// write still waits on the lock another process holds. A write that fails
// takes the save back out.
TEST(Settings, ReadsAnswerAtOnceWithTheSavesAskedBeforeThem) {
  testsupport::TempDir dir;
  auto file = dir.write("vantorel/settings.json", R"({"disable_tray": false})");
  Commands run(file);
  auto saved = std::make_shared<testsupport::Answered>();
  auto tray = [&run] {
    auto asked = std::make_shared<testsupport::Answered>();
    cmds::get_tray_enabled(run.ctx, testsupport::make_call("get_tray_enabled", json::object(), asked));
    auto answer = asked->wait_first();
    return answer ? answer->text : std::string("<not answered>");
  };
  {
    auto held = platform::FileLock::acquire(file.parent_path() / "settings.json.lock", settings::kLockWait);
    ASSERT_TRUE(held.has_value());
    cmds::save_settings(run.ctx, testsupport::make_call("save_settings", {{"settings", {{"disable_tray", true}}}}, saved));
    EXPECT_EQ(tray(), "false");
    auto save = saved->wait_first();
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->text, kFailed);
  }
  EXPECT_EQ(tray(), "true") << "the failed save no longer counts";
  EXPECT_EQ(slurp(file), R"({"disable_tray": false})");
}

// Each corrupt file one session meets is kept under a name of its own.
// A settings file kept in a folder of the user's own and linked into place
// (directly, relatively, through a second link) stays a link: the file at
// the end of the links gets the save, through a temporary file beside it,
// and nothing is left beside either.
TEST(Settings, ASaveThroughALinkWritesItsTargetAndKeepsTheLink) {
  struct Case {
    std::string label;
    void (*link)(const fs::path& dotfiles, const fs::path& file);
  };
  const Case cases[] = {
      {"absolute", [](const fs::path& dotfiles, const fs::path& file) { fs::create_symlink(dotfiles / "settings.json", file); }},
      {"relative", [](const fs::path&, const fs::path& file) { fs::create_symlink("../dotfiles/settings.json", file); }},
      {"through a second link",
       [](const fs::path& dotfiles, const fs::path& file) {
         fs::create_symlink(dotfiles / "settings.json", dotfiles / "current.json");
         fs::create_symlink(dotfiles / "current.json", file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Store store;
    const fs::path dotfiles = store.dir.path() / "dotfiles";
    fs::create_directories(dotfiles);
    fs::create_directories(store.file.parent_path());
    std::ofstream(dotfiles / "settings.json") << R"({"theme": "dark"})";
    c.link(dotfiles, store.file);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(store.save(json{{"language", i == 0 ? "de" : "fr"}}), kSucceeded);
    EXPECT_TRUE(fs::is_symlink(store.file)) << "the link was replaced by a file";
    EXPECT_EQ(settings::read_file(dotfiles / "settings.json"), (json{{"language", "fr"}, {"theme", "dark"}}));
    EXPECT_EQ(*store.session().value(), (json{{"language", "fr"}, {"theme", "dark"}}));
    for (const auto& folder : {dotfiles, store.file.parent_path()})
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(platform::kUniqueTempInfix), std::string::npos) << entry.path();
  }
}

TEST(Settings, EveryCorruptFileIsKept) {
  Store s;
  const fs::path folder = s.file.parent_path();
  const std::string corrupt[] = {"{\"first\": ", "{\"second\": ", "{\"third\": "};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    testsupport::write_rested(s.file, corrupt[i]);
    ASSERT_EQ(s.save(json{{"n", i}}, true), kSucceeded);
    const fs::path copy = folder / (i == 0 ? std::string("settings.json.corrupt") : "settings.json.corrupt." + std::to_string(i + 1));
    EXPECT_EQ(slurp(copy), corrupt[i]);
  }
  EXPECT_EQ(s.load(), R"({"success":true,"data":{"n":2}})");
}

// The window starts from one read of the file: every key it needs at once,
// each taken as its one reader takes it, and the defaults when the file is
// missing, not JSON or not an object.
TEST(StartupSettings, OneReadGivesEveryKeyOrTheDefaults) {
  struct Case {
    std::optional<std::string> content;  // none: no file
    bool tray_disabled;
    json window_bounds;
    std::string theme;
  };
  const json bounds = {{"h", 600}, {"maximized", false}, {"w", 1000}, {"x", -5}, {"y", 10}};
  const Case cases[] = {
      {std::nullopt, false, nullptr, ""},
      {"not json", false, nullptr, ""},
      {"", false, nullptr, ""},
      {R"([{"theme": "light"}])", false, nullptr, ""},
      {R"({"disable_tray": true, "language": "de", "theme": "light", "window_bounds": )" + bounds.dump() + "}", true,
       bounds, "light"},
      {R"({"theme": 7, "window_bounds": [1, 2, 3, 4]})", false, json::array({1, 2, 3, 4}), ""},
      {R"({"theme": "auto", "window_bounds": "wide"})", false, "wide", "auto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.value_or("<no file>"));
    testsupport::TempDir dir;
    fs::path file = dir.path() / "vantorel" / "settings.json";
    if (c.content) dir.write("vantorel/settings.json", *c.content);
    const settings::StartupSettings startup = settings::startup_settings(settings::read_file(file));
    EXPECT_EQ(startup.tray_disabled, c.tray_disabled);
    EXPECT_EQ(startup.window_bounds, c.window_bounds);
    EXPECT_EQ(startup.theme, c.theme);
  }
}

TEST(ProtectedFolders, RefusesEverySpellingInsideAnEntry) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "Data" / "x");
  fs::create_directory_symlink(dir.path() / "Data", dir.path() / "alias");
  const std::string data = (dir.path() / "Data").string();
  auto file = dir.write("settings.json", json{{"protectedFolders", {"  " + data + "/  ", 5, "", "   ", json::object()}}}.dump());
  auto refusal = [&](const std::string& path) {
    return path + " is inside a protected folder (" + data + "/). Remove the protection in Settings first.";
  };
  const std::string root = dir.path().string();
  const std::pair<std::string, std::string> cases[] = {
      {data, refusal(data)},
      {data + "/", refusal(data + "/")},
      {root + "/data/x", refusal(root + "/data/x")},
      {root + "/DATA", refusal(root + "/DATA")},
      {root + "//Data///x/./y", refusal(root + "//Data///x/./y")},
      {root + "/other/../Data/x", refusal(root + "/other/../Data/x")},
      {root + "/alias/x", refusal(root + "/alias/x")},
      {root + "/Database", ""},
      {root + "/Dat", ""},
      {root, ""},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(protection(file, path).value_or(""), expected);
  }
}

TEST(ProtectedFolders, NothingIsProtectedWithoutAList) {
  testsupport::TempDir dir;
  for (const std::string content : {"", "[]", R"({"protectedFolders": "/"})", R"({"protectedFolders": [1, "  "]})"}) {
    SCOPED_TRACE(content);
    auto file = dir.write("settings.json", content);
    EXPECT_FALSE(protection(file, "/etc").has_value());
  }
  auto file = dir.write("settings.json", R"({"protectedFolders": ["/"]})");
  EXPECT_TRUE(protection(file, "/etc/passwd").has_value()) << "a root entry protects everything";
}

}  // namespace
