/*
 * Checks a Windows-style registry kept as a JSON list of keys, each with a hive, a path and
 * values. Some tests parse text directly; the others point XDG_CONFIG_HOME at a temporary folder,
 * write registry.json there and go through Registry::load and reg_set_text. A write is confirmed
 * by loading the file again and opening the key, so both directions are tested together. The
 * ScopedEnv must be in place before the first load or write, as that variable decides which file
 * is used.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

namespace {

using platform::RegHive;

// Gives nothing both when the text does not parse and when the key is missing. The Registry ends
// with this call, so the returned key has to be usable without it.
std::optional<platform::RegKey> open_in(std::string_view json_text, std::string_view path) {
  auto reg = platform::Registry::parse(json_text);
  if (!reg) return std::nullopt;
  return reg->open(RegHive::current_user, path);
}

TEST(Registry, ValueDecoding) {
  struct Case { std::string value; std::string text; std::optional<std::uint32_t> number; };
  // Hex data of a text is UTF-16, low byte first. "41004200000000" is 41 00, 42 00, 00 00 and a
  // single 00, which leaves "AB". "410000D8" is A and then D800 without its partner, which becomes
  // U+FFFD. "3DD800DE" is the pair D83D DE00, one character of four UTF-8 bytes. The big-endian
  // number 00000800 is 0x800, or 2048.
  const Case cases[] = {
      {R"({"name":"V","type":"REG_SZ","data":"Zoë"})", "Zoë", std::nullopt},
      {R"({"name":"V","type":"REG_EXPAND_SZ","data":"%ProgramFiles%\\x"})", "%ProgramFiles%\\x", std::nullopt},
      {R"({"name":"V","type":"REG_MULTI_SZ","data":["a","b"]})", "a\nb", std::nullopt},
      // trailing NULs dropped, odd last byte dropped, lone surrogate replaced
      {R"({"name":"V","type":"REG_SZ","hex":"41004200000000"})", "AB", std::nullopt},
      {R"({"name":"V","type":"REG_SZ","hex":"410000D8"})", "A\xEF\xBF\xBD", std::nullopt},
      {R"({"name":"V","type":"REG_SZ","hex":"3DD800DE"})", "\xF0\x9F\x98\x80", std::nullopt},
      {R"({"name":"V","type":"REG_DWORD","data":2048})", "", 2048u},
      {R"({"name":"V","type":"REG_DWORD_BIG_ENDIAN","hex":"00000800"})", "", 2048u},
      {R"({"name":"V","type":"REG_DWORD","hex":"000800"})", "", std::nullopt},  // three bytes
      {R"({"name":"V","type":"REG_QWORD","data":1})", "", std::nullopt},
      {R"({"name":"V","type":"REG_SZ","data":"1"})", "1", std::nullopt},  // text never reads as a number
      {R"({"name":"V","type":"REG_BINARY","hex":"4100"})", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The key is stored as K and opened as k, and the value V is asked for as v, so each row also
    // passes through the matching without case.
    auto key = open_in(R"([{"hive":"HKCU","path":"K","values":[)" + c.value + "]}]", "k");
    ASSERT_TRUE(key);
    EXPECT_EQ(platform::reg_read_text(*key, "v"), c.text);
    EXPECT_EQ(platform::reg_read_u32(*key, "V"), c.number);
  }
}

TEST(Registry, KeysMatchWithoutCaseAndSubkeysKeepFileOrder) {
  // Zeta is listed twice in different letter cases, first without values and last with one. The
  // key alpha has no entry of its own and appears only on the way to deep.
  auto reg = platform::Registry::parse(R"([
    {"hive":"HKCU","path":"Soft\\Un\\Zeta","values":[]},
    {"hive":"HKCU","path":"SOFT\\UN\\alpha\\deep","values":[]},
    {"hive":"HKLM","path":"Soft\\Un\\Other","values":[]},
    {"hive":"HKCU","path":"soft\\un\\zeta","values":[{"name":"X","type":"REG_SZ","data":"y"}]}
  ])");
  ASSERT_TRUE(reg);
  auto un = reg->open(RegHive::current_user, "soft\\UN");
  ASSERT_TRUE(un);
  // Zeta comes once, in its first spelling and at its first place. Other is absent because it
  // belongs to the other hive.
  EXPECT_EQ(un->subkeys, (std::vector<std::string>{"Zeta", "alpha"}));
  EXPECT_TRUE(reg->open(RegHive::current_user, "Soft\\Un\\Alpha"));  // exists through its descendant
  EXPECT_FALSE(reg->open(RegHive::current_user, "Soft\\Un\\Other"));
  auto zeta = reg->open(RegHive::current_user, "SOFT\\un\\ZETA");
  ASSERT_TRUE(zeta);
  // The value stands in the last entry, so entries whose paths differ only in case are joined into
  // one key.
  EXPECT_EQ(platform::reg_read_text(*zeta, "x"), "y");
}

TEST(Registry, MissingFileIsEmptyCorruptFileIsAnError) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  auto empty = platform::Registry::load();
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->open(RegHive::local_machine, "SOFTWARE"));
  // JSON cut off in the middle. The "{}" further down is valid JSON but an object where a list of
  // keys is expected, and it is an error as well.
  dir.write("vantorel/registry.json", "[{\"hive\":");
  EXPECT_FALSE(platform::Registry::load());
  dir.write("vantorel/registry.json", "{}");
  EXPECT_FALSE(platform::Registry::load());
}

TEST(Registry, SetTextWritesOnlyIntoAnExistingKey) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  dir.write("vantorel/registry.json",
            R"([{"hive":"HKCU","path":"A\\B","values":[{"name":"InstallLocation","type":"REG_SZ","data":" "}]}])");
  // Key and value are spelled in other letter cases than in the file and still match.
  EXPECT_TRUE(platform::reg_set_text(RegHive::current_user, "a\\b", "installlocation", "/opt/x"));
  EXPECT_FALSE(platform::reg_set_text(RegHive::current_user, "A\\C", "InstallLocation", "/opt/y"));
  EXPECT_FALSE(platform::reg_set_text(RegHive::local_machine, "A\\B", "InstallLocation", "/opt/y"));
  auto reg = platform::Registry::load();
  ASSERT_TRUE(reg);
  auto key = reg->open(RegHive::current_user, "A\\B");
  ASSERT_TRUE(key);
  // Still one value: the write replaced InstallLocation and did not add a second one under the
  // other spelling.
  ASSERT_EQ(key->values.size(), 1u);
  EXPECT_EQ(platform::reg_read_text(*key, "InstallLocation"), "/opt/x");
  EXPECT_FALSE(reg->open(RegHive::current_user, "A\\C"));
}

// A write goes through a temporary file of its own: a link or FIFO put at
// the old fixed name "registry.json.tmp" is never opened or written through.
// A lock another process keeps fails the write after a bounded wait.
TEST(Registry, SetTextWritesThroughItsOwnTemporaryAndWaitsABoundedTime) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  const std::string seeded =
      R"([{"hive":"HKCU","path":"A","values":[{"name":"InstallLocation","type":"REG_SZ","data":" "}]}])";
  const auto file = dir.write("vantorel/registry.json", seeded);
  const auto victim = dir.write("victim", "untouched");
  // If the write opened this name, it would follow the link and overwrite victim. Both the
  // target's text and the link itself are checked afterwards.
  std::filesystem::create_symlink(victim, file.string() + ".tmp");
  EXPECT_TRUE(platform::reg_set_text(RegHive::current_user, "A", "InstallLocation", "/opt/x"));
  EXPECT_EQ(testsupport::slurp(victim), "untouched");
  EXPECT_TRUE(std::filesystem::is_symlink(file.string() + ".tmp"));
  auto key = platform::Registry::load()->open(RegHive::current_user, "A");
  ASSERT_TRUE(key);
  EXPECT_EQ(platform::reg_read_text(*key, "InstallLocation"), "/opt/x");

  // Takes the lock file that the writer uses, beside registry.json. A wait of 0 ms means it is
  // free now or the test fails. The lock is held to the end of the test, so the next write has to
  // give up.
  auto held = platform::FileLock::acquire(file.string() + ".lock", std::chrono::milliseconds(0));
  ASSERT_TRUE(held.has_value());
  EXPECT_FALSE(platform::reg_set_text(RegHive::current_user, "A", "InstallLocation", "/opt/y"));
  // Loading works while the lock is held, and it shows that the failed write left the earlier text
  // in place.
  key = platform::Registry::load()->open(RegHive::current_user, "A");
  ASSERT_TRUE(key);
  EXPECT_EQ(platform::reg_read_text(*key, "InstallLocation"), "/opt/x");
}

// A load sees every change of the file, also one that keeps its size and is
// written in place within the same clock tick, and a load of unchanged bytes
// gives the same keys as the first. Keys of other letter cases, values listed
// twice (the first wins) and the root all answer as from the file.
TEST(Registry, LoadFollowsEveryChangeOfTheFile) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv config("XDG_CONFIG_HOME", dir.path().string());
  // App lists V and then v, the same name without case. Next has no values member at all and must
  // still count as a key.
  auto text = [](const std::string& value) {
    return R"([{"hive":"HKLM","path":"Top\\Un\\App","values":[{"name":"V","type":"REG_SZ","data":")" + value +
           R"("},{"name":"v","type":"REG_SZ","data":"second"}]}, {"hive":"HKLM","path":"TOP\\un\\Next"}])";
  };
  // The words are equally long, so the file size never changes. The second "two" writes the same
  // bytes again, and "six" then checks that a load after an unchanged one still notices a change.
  for (const std::string value : {"one", "two", "two", "six"}) {
    SCOPED_TRACE(value);
    dir.write("vantorel/registry.json", text(value));
    auto reg = platform::Registry::load();
    ASSERT_TRUE(reg);
    // A backslash at either end of the path is ignored.
    auto app = reg->open(RegHive::local_machine, "\\top\\UN\\app\\");
    ASSERT_TRUE(app);
    EXPECT_EQ(platform::reg_read_text(*app, "V"), value);
    EXPECT_EQ(app->values.size(), 1u);
    EXPECT_EQ(reg->open(RegHive::local_machine, "top\\un")->subkeys, (std::vector<std::string>{"App", "Next"}));
    // An empty path opens the root of the hive. Top and TOP are one key there, shown in the
    // spelling that came first.
    EXPECT_EQ(reg->open(RegHive::local_machine, "")->subkeys, (std::vector<std::string>{"Top"}));
    EXPECT_FALSE(reg->open(RegHive::current_user, "Top"));
  }
}

}  // namespace
