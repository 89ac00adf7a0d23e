// The page's font stacks lose, before the page loads, the families the
// system cannot draw, and nothing else: the generic family at the end, the
// families it has, the order and the spelling as the sheet writes them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "shell/model/font_stacks.h"

namespace {

using fonts::FontStack;

// The sheet as the page is served it (minified) and as it is written.
constexpr const char* kMinified =
    ":root{--bg:#000;--font-mono:\"Cascadia Code\",\"JetBrains Mono\",Consolas,monospace;"
    "--font-sans:-apple-system,BlinkMacSystemFont,\"Segoe UI\",\"Noto Sans\",Helvetica,Arial,sans-serif}"
    "body.light-theme{--font-sans:serif}.a{font-family:var(--font-mono, monospace)}";
constexpr const char* kWritten =
    ":root {\n  --radius: 4px;\n  --font-display: 'Segoe UI',  Noto   Sans ,\tsans-serif;\n}\n";

std::vector<bool> only(const std::set<std::string>& present, const std::vector<std::string>& names,
                       std::vector<std::string>* asked = nullptr) {
  if (asked) *asked = names;
  std::vector<bool> out;
  for (const auto& n : names) out.push_back(present.contains(n));
  return out;
}

TEST(FontStacks, ReadsEachStackOnceAsWritten) {
  auto stacks = fonts::font_stacks(kMinified);
  ASSERT_EQ(stacks.size(), 2u);
  EXPECT_EQ(stacks[0].property, "--font-mono");
  EXPECT_EQ(stacks[0].items, (std::vector<std::string>{"\"Cascadia Code\"", "\"JetBrains Mono\"", "Consolas", "monospace"}));
  // The later declaration for the light theme is not a second stack; the
  // var() use is no declaration at all.
  EXPECT_EQ(stacks[1].property, "--font-sans");
  EXPECT_EQ(stacks[1].items.size(), 7u);

  stacks = fonts::font_stacks(kWritten);
  ASSERT_EQ(stacks.size(), 1u);
  EXPECT_EQ(stacks[0].items, (std::vector<std::string>{"'Segoe UI'", "Noto   Sans", "sans-serif"}));
}

TEST(FontStacks, LeavesAloneWhatItCannotPutBackAsItWas) {
  for (const char* sheet : {
           ":root{--font-a:var(--font-b),serif}",        // another property
           ":root{--font-a:\"Odd\\\"Name\",serif}",       // an escape
           ":root{--font-a:\"Open,serif}",                // a quote never closed
           ":root{--font-a:Foo,,serif}",                  // an empty item
           ":root{--font-a:Foo /* x */,serif}",           // a comment
           ":root{--font-a:Foo,serif!important}",         // a priority
           ":root{--font-a:Foo,serif",                    // no end
           ".a{color:red}.b{--fonts-a:Foo,serif}",         // not a font stack
           ".x::before{content:\"--font-a:Foo,serif;\"}",  // inside a string
       })
    EXPECT_TRUE(fonts::font_stacks(sheet).empty()) << sheet;
}

TEST(FontStacks, NamesTheFamilyOfEachItem) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"Segoe UI\"", "Segoe UI"},  {"'Noto Sans'", "Noto Sans"}, {"Noto   Sans", "Noto Sans"},
      {"Helvetica", "Helvetica"},    {"sans-serif", ""},           {"Monospace", ""},
      {"system-ui", ""},             {"-webkit-body", ""},         {"\"sans-serif\"", "sans-serif"},
      {"-apple-system", "-apple-system"},
  };
  for (const auto& [item, family] : cases) EXPECT_EQ(fonts::family_of(item), family) << item;
}

TEST(FontStacks, KeepsTheDrawableFamiliesInTheirOrder) {
  std::vector<std::string> asked;
  const std::string sheet = fonts::drawable_stacks_sheet(
      fonts::font_stacks(kMinified), [&](const std::vector<std::string>& names) {
        return only({"Consolas", "Segoe UI", "Arial"}, names, &asked);
      });
  EXPECT_EQ(sheet, "html:root{--font-mono:Consolas,monospace;--font-sans:\"Segoe UI\",Arial,sans-serif;}");
  // Every named family is asked about once, generic ones never.
  EXPECT_EQ(asked, (std::vector<std::string>{"Cascadia Code", "JetBrains Mono", "Consolas", "-apple-system",
                                             "BlinkMacSystemFont", "Segoe UI", "Noto Sans", "Helvetica", "Arial"}));
}

TEST(FontStacks, NeedsNoSheetWhenNothingWouldChange) {
  const auto stacks = fonts::font_stacks(kWritten);
  // Every family drawable: the page's own stacks stand.
  EXPECT_EQ(fonts::drawable_stacks_sheet(stacks, [](const auto& n) { return std::vector<bool>(n.size(), true); }), "");
  // An answer of the wrong length is no answer.
  EXPECT_EQ(fonts::drawable_stacks_sheet(stacks, [](const auto&) { return std::vector<bool>{false}; }), "");
  // A stack of named families only, none drawable, is left as it is rather than emptied.
  EXPECT_EQ(fonts::drawable_stacks_sheet(fonts::font_stacks(":root{--font-x:Foo,'Bar'}"),
                                         [](const auto& n) { return std::vector<bool>(n.size(), false); }),
            "");
  // None drawable: the generic family alone, written as the sheet wrote it.
  EXPECT_EQ(fonts::drawable_stacks_sheet(stacks, [](const auto& n) { return std::vector<bool>(n.size(), false); }),
            "html:root{--font-display:sans-serif;}");
  EXPECT_EQ(fonts::drawable_stacks_sheet({}, [](const auto& n) { return std::vector<bool>(n.size(), false); }), "");
}

}  // namespace
