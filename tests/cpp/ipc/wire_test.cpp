// The wire: argument readers, the reply envelope and the asynchronous frame.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <unwind.h>

#include "ipc/args.h"
#include "ipc/async.h"
#include "ipc/reply.h"
#include "ipc/request_text.h"

namespace {

using nlohmann::json;

TEST(Args, ReadersRefuseWithTheShellsText) {
  struct Case { json args; std::string key; std::string kind; std::string expected; };
  const std::string prefix = "invalid args `{}` for command `cmd`: ";
  auto refused = [](const std::string& key, const std::string& reason) {
    return "invalid args `" + key + "` for command `cmd`: " + reason;
  };
  const Case cases[] = {
      {json::object(), "path", "string", refused("path", "command cmd missing required key path")},
      {{{"path", nullptr}}, "path", "string", refused("path", "invalid type: null, expected a string")},
      {{{"path", 5}}, "path", "string", refused("path", "invalid type: integer `5`, expected a string")},
      {{{"on", "yes"}}, "on", "bool", refused("on", "invalid type: string \"yes\", expected a boolean")},
      {{{"pid", -1}}, "pid", "u32", refused("pid", "invalid value: integer `-1`, expected u32")},
      {{{"pid", 4294967296ULL}}, "pid", "u32", refused("pid", "invalid value: integer `4294967296`, expected u32")},
      {{{"pid", 1.5}}, "pid", "u32", refused("pid", "invalid type: floating point `1.5`, expected u32")},
      {{{"limit", "3"}}, "limit", "opt_u64", refused("limit", "invalid type: string \"3\", expected u64")},
      {{{"s", {{"a", 1}}}}, "s", "map", refused("s", "invalid type: integer `1`, expected a string")},
      {{{"s", json::array()}}, "s", "map", refused("s", "invalid type: sequence, expected a map")},
      {{{"x", 1}}, "v", "json", refused("v", "command cmd missing required key v")},
      // A byte of a name that is not UTF-8 has its place in a path only.
      {{{"q", "a\xff"}}, "q", "string", refused("q", "lone surrogate in hex escape")},
      {{{"q", "a\xff"}}, "q", "opt_string", refused("q", "lone surrogate in hex escape")},
      {{{"s", {{"a", "\xfe"}}}}, "s", "map", refused("s", "lone surrogate in hex escape")},
      {{{"v", {{"k", {"x", "\xfe"}}}}}, "v", "json", refused("v", "lone surrogate in hex escape")},
      {{{"v", {{"k\x80", 1}}}}, "v", "opt_json", refused("v", "lone surrogate in hex escape")},
      {{{"path", 5}}, "path", "path", refused("path", "invalid type: integer `5`, expected a string")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ipc::dump_json(c.args) + " " + c.kind);
    ipc::Call call("cmd", c.args, [](ipc::Answer) {});
    std::string error;
    if (c.kind == "string") error = ipc::read_arg_string(call, c.key).error();
    if (c.kind == "bool") error = ipc::read_arg_bool(call, c.key).error();
    if (c.kind == "u32") error = ipc::read_arg_u32(call, c.key).error();
    if (c.kind == "opt_u64") error = ipc::read_arg_opt_u64(call, c.key).error();
    if (c.kind == "map") error = ipc::read_arg_string_map(call, c.key).error();
    if (c.kind == "json") error = ipc::read_arg_json(call, c.key).error();
    if (c.kind == "opt_string") error = ipc::read_arg_opt_string(call, c.key).error();
    if (c.kind == "opt_json") error = ipc::read_arg_opt_json(call, c.key).error();
    if (c.kind == "path") error = ipc::read_arg_path(call, c.key).error();
    EXPECT_EQ(error, c.expected);
  }
}

// A NUL is text to the readers; the path checks refuse it with their own words.
TEST(Args, ANulIsTextAndAByteOnlyAPath) {
  ipc::Call call("cmd", {{"q", std::string("a\0b", 3)}, {"p", "/x\xff"}}, [](ipc::Answer) {});
  EXPECT_EQ(ipc::read_arg_string(call, "q").value(), std::string("a\0b", 3));
  EXPECT_EQ(ipc::read_arg_path(call, "p").value(), "/x\xff");
  EXPECT_EQ(ipc::read_arg_opt_path(call, "p").value(), "/x\xff");
  EXPECT_FALSE(ipc::read_arg_opt_path(call, "none").value().has_value());
}

TEST(Args, NullIsAbsentForOptionalsAndAValueForRequiredJson) {
  ipc::Call call("cmd", {{"a", nullptr}, {"n", 4294967295ULL}, {"extra", true}}, [](ipc::Answer) {});
  EXPECT_EQ(ipc::read_arg_json(call, "a").value(), json(nullptr));
  EXPECT_FALSE(ipc::read_arg_opt_string(call, "a").value().has_value());
  EXPECT_FALSE(ipc::read_arg_opt_u64(call, "a").value().has_value());
  EXPECT_FALSE(ipc::read_arg_opt_json(call, "missing").value().has_value());
  EXPECT_EQ(ipc::read_arg_u32(call, "n").value(), 4294967295u);

  ipc::Call bytes("cmd", json(), [](ipc::Answer) {}, true);
  EXPECT_EQ(ipc::read_arg_string(bytes, "path").error(),
            "invalid args `path` for command `cmd`: command cmd expected a value for key path but the IPC call used a "
            "bytes payload");
}

TEST(ReplyEnvelope, KeepsItsKeyOrderAndPayloadsSortTheirKeys) {
  using ipc::CommandReply;
  const std::pair<CommandReply, std::string> cases[] = {
      {CommandReply::ok(), R"({"success":true})"},
      {CommandReply{false, std::nullopt, std::nullopt}, R"({"success":false})"},
      {CommandReply::ok(json(nullptr)), R"({"success":true,"data":null})"},
      {CommandReply::ok(json{{"z", 1}, {"a", json{{"b", 2}, {"B", 3}}}}), R"({"success":true,"data":{"a":{"B":3,"b":2},"z":1}})"},
      {CommandReply::fail("Scan already running"), R"({"success":false,"error":"Scan already running"})"},
      {CommandReply{true, json("x"), std::string("y")}, R"({"success":true,"data":"x","error":"y"})"},
      {CommandReply::fail("bad \xff byte"), R"({"success":false,"error":"bad \udcff byte"})"},
  };
  for (const auto& [reply, expected] : cases) EXPECT_EQ(ipc::serialize_command_reply(reply), expected);
}

// A name's bytes travel as text the page can hold and send back: each byte
// that is not part of well-formed UTF-8 as U+DC80 + byte, everything else as
// the JSON writer has always written it. What comes back through the path
// reader is the exact bytes, and no two names share a written form.
TEST(NameBytes, TravelAsSurrogateEscapesAndComeBackExact) {
  struct Case { std::string name; std::string written; };
  const Case cases[] = {
      {"plain.txt", R"("plain.txt")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"tab\there \"q\" back\\ \x01 \x7F /", R"("tab\there \"q\" back\\ \u0001 )" "\x7F" R"( /")"},
      {"bad-\xff\xfe-name.bin", R"("bad-\udcff\udcfe-name.bin")"},
      {"bad-\xEF\xBF\xBD\xEF\xBF\xBD-name.bin", "\"bad-\xEF\xBF\xBD\xEF\xBF\xBD-name.bin\""},
      {"cut \xC3", R"("cut \udcc3")"},
      {"\xC3\xA9\xA9", "\"\xC3\xA9\\udca9\""},
      {"overlong \xC0\xAF", R"("overlong \udcc0\udcaf")"},
      {"surrogate \xED\xA0\x80", R"("surrogate \udced\udca0\udc80")"},
      {"past the end \xF4\x90\x80\x80", R"("past the end \udcf4\udc90\udc80\udc80")"},
      {"last \xF4\x8F\xBF\xBF", "\"last \xF4\x8F\xBF\xBF\""},
      {"mixed \xF4\x8F\xBF\xBF\xff", "\"mixed \xF4\x8F\xBF\xBF\\udcff\""},
  };
  std::set<std::string> forms;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    std::string written;
    ipc::append_json_string(written, c.name);
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(ipc::dump_json(json(c.name)), c.written);
    EXPECT_EQ(ipc::dump_json(json{{c.name, {c.name, 1.5}}}), "{" + c.written + ":[" + c.written + ",1.5]}");
    forms.insert(written);
    // Back as the page sends it: the written form pasted unchanged.
    const auto request = R"({"token":"t","cmd":"c","args":{"path":)" + written + "}}";
    const ipc::PageRequest back = ipc::decode_page_message(request, true, "t");
    ASSERT_EQ(back.verdict, ipc::PageRequest::Verdict::call) << back.text;
    ipc::Call call("c", back.args, [](ipc::Answer) {});
    EXPECT_EQ(ipc::read_arg_path(call, "path").value(), c.name);
  }
  EXPECT_EQ(forms.size(), std::size(cases));
  // U+10FFFF written as an escaped pair stays itself beside a byte.
  const ipc::PageRequest pair =
      ipc::decode_page_message(R"({"token":"t","cmd":"c","args":{"path":"\uDBFF\uDFFF\udcff?"}})", true, "t");
  ASSERT_EQ(pair.verdict, ipc::PageRequest::Verdict::call) << pair.text;
  EXPECT_EQ(pair.args["path"], "\xF4\x8F\xBF\xBF\xff?");
}

TEST(AsyncFrame, JobFailureAnswersWithTheCommandsText) {
  ipc::BlockingPool pool;
  struct Case { std::function<void(ipc::Call&)> job; std::string expected_error; };
  const Case cases[] = {
      {[](ipc::Call&) { throw std::runtime_error("disk \"gone\""); },
       R"({"success":false,"error":"Stats failed: task 1 panicked with message \"disk \\\"gone\\\"\""})"},
      {[](ipc::Call&) {}, R"({"success":false,"error":"Stats failed: task 2 was cancelled"})"},
      {[](ipc::Call& c) { ipc::respond_reply(c, ipc::CommandReply::ok(json{{"files", 1}})); },
       R"({"success":true,"data":{"files":1}})"},
  };
  for (const auto& c : cases) {
    std::promise<ipc::Answer> answered;
    auto done = answered.get_future();
    auto promise = std::make_shared<std::promise<ipc::Answer>>(std::move(answered));
    ipc::Call call("get_dir_stats", json::object(), [promise](ipc::Answer a) { promise->set_value(std::move(a)); });
    ipc::run_async(pool, std::move(call), "Stats failed: {}", c.job);
    auto answer = done.get();
    EXPECT_EQ(answer.kind, ipc::Answer::Kind::resolve);
    EXPECT_EQ(answer.text, c.expected_error);
  }
}


// An exception of a kind the program never throws (one from another
// language's runtime unwinding through a library, or a stray non-standard
// throw) is no failure the frame can answer: caught and dropped, a foreign
// one aborts in its own cleanup, and any one leaves a job half done in
// unknown state. It ends the process as it would outside the pool.
[[noreturn]] void throw_foreign() {
  static _Unwind_Exception foreign{};
  foreign.exception_class = 0x464f524e'4c414e47ULL;  // no C++ runtime's class
  // Called only when a catch-all took the exception and dropped it; then the
  // job goes on to answer, which the test sees.
  foreign.exception_cleanup = [](_Unwind_Reason_Code, _Unwind_Exception*) {};
  _Unwind_RaiseException(&foreign);
  std::abort();  // nothing on the way would take it
}

TEST(AsyncFrameDeathTest, UnknownExceptionsEndTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case { const char* name; std::function<void(ipc::Call&)> job; };
  const Case cases[] = {
      {"not a std::exception", [](ipc::Call&) { throw 42; }},
      {"another runtime's", [](ipc::Call&) { throw_foreign(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DEATH(
        {
          ipc::BlockingPool pool;
          std::promise<ipc::Answer> answered;
          auto done = answered.get_future();
          ipc::Call call("get_dir_stats", json::object(), [&](ipc::Answer a) { answered.set_value(std::move(a)); });
          ipc::run_async(pool, std::move(call), "Stats failed: {}", c.job);
          // Never reached: the answer would say the frame swallowed it.
          std::fprintf(stderr, "answered: %s\n", done.get().text.c_str());
          std::_Exit(0);
        },
        "");
  }
}

}  // namespace
