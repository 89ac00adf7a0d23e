/*
 * Checks two text-producing translations: menu item ids into actions for the window, and
 * command-line arguments into a hand-over that is then written as page script. Expected scripts
 * are compared as text and no script is run here, so a change in wording or quoting must be made
 * on both sides. The hand-over tests go from choosing the argument to the two script forms, one
 * that calls into the page and one that leaves a value for it to pick up.
 */
#include <gtest/gtest.h>

#include "shell/model/app_menu.h"
#include "app/handover.h"

namespace {

using Kind = menu::MenuAction::Kind;

TEST(MenuActions, IdsMapToTheirScripts) {
  struct Case {
    const char* id;
    Kind kind;
    const char* script;
  };
  // Ids match exactly: "About" with a capital, a bare "lang" and the empty id all give Kind::none
  // with an empty script. "tray_exit" gives none as well, unlike "menu_exit". The language code is
  // whatever follows "lang_" and is written as a double-quoted literal, except "auto", which has
  // its own single-quoted script.
  const Case cases[] = {
      {"about", Kind::script, "var o=document.getElementById('about-overlay');if(o)o.classList.add('active');"},
      {"about_help", Kind::script, "var o=document.getElementById('about-overlay');if(o)o.classList.add('active');"},
      {"settings", Kind::script, "var s=document.getElementById('settings-overlay');if(s)s.style.display='flex';"},
      {"check_updates", Kind::script, "if(window.__checkUpdate)window.__checkUpdate();"},
      {"lang_auto", Kind::script, "if(window.I18N)window.I18N.setLocale('auto');"},
      {"lang_de", Kind::script, "if(window.I18N)window.I18N.setLocale(\"de\");"},
      {"lang_zh-tw", Kind::script, "if(window.I18N)window.I18N.setLocale(\"zh-tw\");"},
      {"view_pie", Kind::script, "var e=document.querySelector(\".diagram-mode[data-mode='pie']\");if(e)e.click();"},
      {"find_duplicates", Kind::script, "var e=document.querySelector(\"#btn-duplicates\");if(e)e.click();"},
      {"preferences", Kind::script,
       "var e=document.querySelector(\".tools-item[data-action='settings']\");if(e)e.click();"},
      {"empty_trash", Kind::script, "var e=document.querySelector(\".tools-item[data-action='trash']\");if(e)e.click();"},
      {"show_main_window", Kind::show_main_window, ""},
      {"menu_exit", Kind::exit, ""},
      {"tray_exit", Kind::none, ""},
      {"lang", Kind::none, ""},
      {"About", Kind::none, ""},
      {"", Kind::none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto action = menu::menu_action(c.id);
    EXPECT_EQ(action.kind, c.kind);
    EXPECT_EQ(action.script, c.script);
  }
}

TEST(MenuActions, LanguageCodeCannotBreakOutOfTheScript) {
  // The code lands inside a double-quoted literal, so the single quote and parenthesis stay plain
  // text and only the double quote gains a backslash. Without that escape the literal would end
  // early and the rest would run as script.
  auto action = menu::menu_action("lang_x');alert(1);//\"");
  EXPECT_EQ(action.script, "if(window.I18N)window.I18N.setLocale(\"x');alert(1);//\\\"\");");
}

TEST(HandOver, ChoosesTheArgument) {
  using H = handover::HandOver;
  struct Case {
    std::vector<std::string> args;
    std::optional<H> want;
  };
  // The first argument is the program name and is skipped, as are words starting with a dash; an
  // empty argument still counts as a path. "--smart-scan" beats a path on either side of it and
  // takes the next word as it is, even "-nvme0". With no word after it the result is nothing,
  // although a path was given. Other spellings, such as "--Smart-Scan" or "--smart-scan=1", are
  // skipped like unknown options.
  const Case cases[] = {
      {{"vantorel"}, std::nullopt},
      {{"vantorel", "-x", "/music"}, H{H::Kind::path, "/music"}},
      {{"vantorel", "-a", "/photos", "/e"}, H{H::Kind::path, "/photos"}},
      {{"vantorel", "", "/photos"}, H{H::Kind::path, ""}},
      {{"vantorel", "--smart-scan", "1", "/photos"}, H{H::Kind::drive, "1"}},
      {{"vantorel", "/photos", "--smart-scan", "-nvme0"}, H{H::Kind::drive, "-nvme0"}},
      {{"vantorel", "/photos", "--smart-scan"}, std::nullopt},
      {{"vantorel", "--Smart-Scan", "/p"}, H{H::Kind::path, "/p"}},
      {{"vantorel", "--smart-scan=1", "/p"}, H{H::Kind::path, "/p"}},
  };
  for (const auto& c : cases) {
    // back() needs a non-empty list, which holds because every row starts with the program name.
    SCOPED_TRACE(c.args.back());
    auto got = handover::choose_handover(c.args);
    // This has to be an ASSERT: once both sides agree, the check on got alone is enough to make
    // reading c.want valid as well.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->kind, c.want->kind);
      EXPECT_EQ(got->value, c.want->value);
    }
  }
}

TEST(HandOver, ScriptCarriesTheValueAsJsonLiteral) {
  std::string script = handover::handover_script({handover::HandOver::Kind::path, "/d\"a\\t\ta'\u2028\x1b"});
  EXPECT_NE(script.find("window.__scanPathArg(v)"), std::string::npos);
  EXPECT_NE(script.find(R"(("/d\"a\\t\ta'\u2028\u001b",300))"), std::string::npos) << script;
  // A folder named in bytes that are not UTF-8 reaches the page as replies name it.
  std::string bytes = handover::handover_script({handover::HandOver::Kind::path, "/d\xff\xC3\xA9\xC3"});
  EXPECT_NE(bytes.find(R"(("/d\udcff\u00e9\udcc3",300))"), std::string::npos) << bytes;
  std::string drive = handover::handover_script({handover::HandOver::Kind::drive, "1"});
  EXPECT_NE(drive.find("window.__smartAutoScan(v)"), std::string::npos);
  EXPECT_EQ(drive.find("__scanPathArg"), std::string::npos);
}

TEST(HandOver, LaunchScriptLeavesThePathForThePageAndMarksTheDocument) {
  std::string script = handover::launch_script({handover::HandOver::Kind::path, "/d\"a\\t\ta'\u2028\x1b"});
  // The expected text is an object literal with an unquoted key, so it is script and not JSON;
  // only the path's value follows JSON string escaping.
  EXPECT_NE(script.find(R"(window.__VANTOREL_LAUNCH__={path:"/d\"a\\t\ta'\u2028\u001b"})"), std::string::npos) << script;
  EXPECT_NE(script.find("classList.add('launch-scan')"), std::string::npos);
  // One path, as the replies name it: a ";" and a line break stay in it, and
  // a byte that is not UTF-8 travels as its lone-surrogate escape.
  std::string odd = handover::launch_script({handover::HandOver::Kind::path, "/d/a;b\nc/T\xe9l"});
  EXPECT_NE(odd.find(R"(window.__VANTOREL_LAUNCH__={path:"/d/a;b\nc/T\udce9l"})"), std::string::npos) << odd;
  // Nothing in it calls into the page: the page's boot starts the scan.
  EXPECT_EQ(script.find("__scanPathArg"), std::string::npos);
}

}  // namespace
