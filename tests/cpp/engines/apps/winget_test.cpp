/*
 * Checks how winget's printed upgrade table becomes rows, and how a single upgrade is run and
 * judged, without starting winget itself. Listing texts go straight into the parser. Upgrades go
 * through a FakeRunner that hands back a prepared result and records the arguments, so both the
 * command line and the reading of its outcome can be compared.
 */
#include <gtest/gtest.h>

#include "engines/apps/fake_runner.h"
#include "engines/apps/winget.h"

namespace {

const std::string kRule(30, '-');

TEST(UpgradeListing, TablesAndTheirEdges) {
  struct Case {
    std::string name;
    std::string out;
    std::string err;
    bool supported;
    std::vector<std::string> rows;  // "name|id|version|available|source"
    std::string error;
  };
  // In the continuation case "front" is dropped because no row stands before it, and the x line
  // because its name column is empty. "name", "more" and "ok" fill the name column alone, so they
  // join the last accepted row as "Long name more ok".
  const Case cases[] = {
      {"three rows", "Name   Id      Version  Available  Source\r\n" + kRule + "\r\nAlpha  a.a     1.0      2.0        winget\r\n"
       "Beta   b.b     1        2          winget\r\nGam ma g.g     3        4          msstore\r\n",
       "", true, {"Alpha|a.a|1.0|2.0|winget", "Beta|b.b|1|2|winget", "Gam ma|g.g|3|4|msstore"}, ""},
      {"19 dashes is no rule", "Name  Id  Version  Available  Source\n" + std::string(19, '-') + "\nA  b  1  2  w\n", "",
       true, {}, ""},
      {"no table, no dashes", "nothing", "", false, {}, "winget returned no data"},
      {"error text", "", "  source failed \n", false, {}, "source failed"},
      {"rule on the first line", kRule + "\nA  b  1  2  w\n", "", true, {}, ""},
      {"single blank joins header words", "Nom du  Id  Version  Dispo  Source\n" + kRule + "\nZoë     z   1        2      w\n",
       "", true, {"Zoë|z|1|2|w"}, ""},
      {"continuation and orphans", "Name  Id  Version  Available  Source\n" + kRule +
       "\nfront\nLong  l   1        2          w\n  name\nmore\n      x   1        2          w\nok\n",
       "", true, {"Long name more ok|l|1|2|w"}, ""},
      {"four columns give an empty source", "Name  Id  Version  Available\n" + kRule + "\nA     b   1        2\n", "",
       true, {"A|b|1|2|"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto check = apps::parse_upgrade_listing(c.out, c.err);
    EXPECT_EQ(check.supported, c.supported);
    std::vector<std::string> rows;
    for (const auto& r : check.updates) rows.push_back(r.name + "|" + r.id + "|" + r.version + "|" + r.available + "|" + r.source);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(check.error.value_or(""), c.error);
  }
}

TEST(UpgradeListing, HeaderColumnStarts) {
  // A column starts at position 0 or after at least two blanks: Id follows one blank and stays in
  // the first column, while Ver opens a new one at 9.
  EXPECT_EQ(apps::table_column_starts(U"Name Id  Ver"), (std::vector<std::size_t>{0, 9}));
  EXPECT_EQ(apps::table_column_starts(U" Name  Id"), (std::vector<std::size_t>{7}));
  EXPECT_EQ(apps::table_column_starts(U"  Name  Id"), (std::vector<std::size_t>{2, 8}));
}

TEST(WingetUpgrade, ArgumentsAndOutcomes) {
  struct Case { std::string id; std::string source; platform::ProcessOutput run; bool success; std::optional<std::int32_t> code; std::string error; };
  // The "no applicable update" words with exit code 5 remain a failure. An error takes the trimmed
  // error stream first and falls back to the output, so " err " wins over "out".
  const Case cases[] = {
      {"A.B", "", {0, " done \n", ""}, true, std::nullopt, ""},
      {"A.B", "  winget ", {-1978335189, "No applicable update found.", ""}, true, std::nullopt, ""},
      {"A.B", " ", {-2147024894, "out", ""}, false, -2147024894, "out"},
      {"A.B", "", {5, "out", " err "}, false, 5, "err"},
      {"A.B", "", {5, "", "no applicable update"}, false, 5, "no applicable update"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run.out + c.run.err);
    testsupport::FakeRunner fake;
    fake.then("winget", c.run);
    auto r = apps::winget_upgrade(fake.runner(), c.id, c.source);
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.error.value_or(""), c.error);
    std::vector<std::string> args{"upgrade", "--id", c.id, "--exact", "--silent", "--include-unknown",
                                  "--accept-package-agreements", "--accept-source-agreements", "--disable-interactivity"};
    // A source is passed on trimmed, and a blank one adds no switch. This compares the literal
    // text, so a new case with another source needs its own branch.
    if (c.source == "  winget ") args.insert(args.end(), {"--source", "winget"});
    EXPECT_EQ(fake.started().at(0).args, args);
  }
  // With no result prepared, the runner answers as if the program did not exist, and both calls
  // report that with the same message.
  testsupport::FakeRunner none;
  auto missing = apps::winget_upgrade(none.runner(), "A", "");
  EXPECT_FALSE(missing.success);
  EXPECT_FALSE(missing.output);
  EXPECT_EQ(missing.error, "winget is not available: No such file or directory (os error 2)");
  auto check = apps::winget_list_upgrades(none.runner());
  EXPECT_FALSE(check.supported);
  EXPECT_EQ(check.error, "winget is not available: No such file or directory (os error 2)");
}

TEST(WingetUpgrade, OnlyPlainIdsAndSourcesPass) {
  // The id length is tested at its edge: 128 characters pass and 129 do not. A leading dash is
  // refused, as it could read as a switch.
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"Mozilla.Firefox", "", true},  {"7zip.7zip", " winget ", true}, {"a+b_c-d.e", "ms-store_1.x", true},
      {"-rf", "", false},             {".hidden", "", false},           {"a b", "", false},
      {"", "", false},                {std::string(128, 'a'), "", true}, {std::string(129, 'a'), "", false},
      {"A", "src --force", false},    {"A", std::string(65, 's'), false}, {"A;rm", "", false},
  };
  for (const auto& [id, source, ok] : cases) EXPECT_EQ(apps::valid_update_target(id, source), ok) << id << "/" << source;
}

}  // namespace
