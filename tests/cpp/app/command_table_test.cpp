/*
 * Checks that the command table, the name lookup and the dispatcher agree on which names exist.
 * The table tests walk the live table, so a newly added command is covered without editing them.
 * Calls go through a harness that sends one command through the dispatcher and hands back the
 * single answer its sink collected, which the tests compare by kind and exact text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "core/app_info.h"
#include "sessions/app_state.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;
using testsupport::Answered;
using testsupport::make_call;

struct Harness {
  testsupport::TempDir dir;
  testsupport::RecordingHost host;
  ipc::BlockingPool pool;
  // Declared last because it holds pointers to the host and pool and a path under the directory:
  // members are destroyed in reverse order, so it goes before them.
  cmds::CommandContext ctx{std::make_shared<sessions::AppState>(dir.path() / "vantorel" / "settings.json",
                                                            platform::monotonic_now()),
                          &host, &pool};

  ipc::Answer call(const std::string& name, json args) {
    auto sink = std::make_shared<Answered>();
    app::dispatch_call(ctx, make_call(name, std::move(args), sink));
    // Read straight after dispatch with no wait, so only commands that have answered by the time
    // dispatch returns can be tested here.
    EXPECT_EQ(sink->answers.size(), 1u) << name;
    return sink->answers.empty() ? ipc::Answer{} : sink->answers.front();
  }
};

TEST(CommandTable, EveryNameIsUniqueAndItsLookupFindsIt) {
  auto table = app::command_table();
  ASSERT_FALSE(table.empty());
  std::set<std::string_view> names;
  for (const auto& entry : table) {
    SCOPED_TRACE(entry.name);
    EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
    // Also holds for an entry with a null function: the lookup must then give null too.
    EXPECT_EQ(app::find_command(entry.name), entry.fn);
  }
}

TEST(CommandTable, UnknownAndUnbuiltNamesAnswerNotFound) {
  Harness h;
  std::vector<std::string> names{"", "x", "get_app_versionx", "xget_app_version", std::string(200, 'a')};
  for (const auto& entry : app::command_table()) {
    names.push_back(std::string(entry.name) + "_");
    // An empty table name would make substr throw here.
    names.push_back(std::string(entry.name.substr(1)));
    // Listed without a function, so it must be answered like an unknown name.
    if (!entry.fn) names.emplace_back(entry.name);
  }
  for (const auto& name : names) {
    if (app::find_command(name)) continue;  // a shortened name can be another command
    SCOPED_TRACE(name);
    auto answer = h.call(name, json::object());
    EXPECT_EQ(answer.kind, ipc::Answer::Kind::reject);
    EXPECT_EQ(answer.text, "Command " + name + " not found");
  }
}

TEST(CommandTable, NamesMatchExactlyOrAreRejected) {
  Harness h;
  struct Case { std::string name; ipc::Answer::Kind kind; std::string text; };
  // Names are echoed unchanged: the trailing space and the empty name each leave two spaces in the
  // expected text.
  const Case cases[] = {
      {"get_app_version", ipc::Answer::Kind::resolve, R"({"success":true,"data":{"name":"Vantorel","version":")" + std::string(core::kVersion) + R"("}})"},
      {"Get_app_version", ipc::Answer::Kind::reject, "Command Get_app_version not found"},
      {"get_app_version ", ipc::Answer::Kind::reject, "Command get_app_version  not found"},
      {"get_app_versio", ipc::Answer::Kind::reject, "Command get_app_versio not found"},
      {"get_app_version_x", ipc::Answer::Kind::reject, "Command get_app_version_x not found"},
      {"", ipc::Answer::Kind::reject, "Command  not found"},
      {"xxxxxxxxxxxxxxxxxxxx", ipc::Answer::Kind::reject, "Command xxxxxxxxxxxxxxxxxxxx not found"},
      {"list_downloads_candidatesx", ipc::Answer::Kind::reject, "Command list_downloads_candidatesx not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = h.call(c.name, json::object());
    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.text, c.text);
  }
}

}  // namespace
