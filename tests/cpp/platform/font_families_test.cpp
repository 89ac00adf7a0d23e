// Which font families the system can draw, from a font configuration of the
// test's own: one installed font, a strong alias to it and a weak one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/font_families.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A configuration that knows one font, a family bound to it as "same"
// (as metric-compatible replacements are) and one only preferred weakly.
std::string config_for(const fs::path& fonts) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
         "  <dir>" + fonts.string() + "</dir>\n"
         "  <alias binding=\"same\"><family>Segoe UI</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
         "  <alias><family>Helvetica</family><prefer><family>DejaVu Sans</family></prefer></alias>\n"
         "</fontconfig>\n";
}

class FontFamilies : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kDejaVu)) GTEST_SKIP() << "no " << kDejaVu << " (fonts-dejavu-core) to install in the test's fonts";
    fs::create_directories(dir_.path() / "fonts");
    fs::copy_file(kDejaVu, dir_.path() / "fonts" / "DejaVuSans.ttf");
  }
  testsupport::TempDir dir_;
};

TEST_F(FontFamilies, InstalledOrStronglyAliasedOnly) {
  testsupport::ScopedEnv config("FONTCONFIG_FILE", dir_.write("fonts.conf", config_for(dir_.path() / "fonts")).string());
  const std::vector<std::string> names = {"DejaVu Sans", "dejavusans", "Segoe UI", "Helvetica", "Cascadia Code",
                                          "DejaVu Serif", ""};
  // Case and blanks do not count, as fontconfig compares; a weak preference
  // is no alias the web view takes; a family of the system's own fonts that
  // this configuration does not list is not drawable under it.
  EXPECT_EQ(platform::font_families_drawable(names),
            (std::vector<bool>{true, true, true, false, false, false, false}));
  EXPECT_TRUE(platform::font_families_drawable({}).empty());
}

TEST_F(FontFamilies, AConfigurationWithoutFontsKeepsEveryFamily) {
  // Nothing listed at all says nothing of what is drawable: no family is
  // cut from the page's stacks on such an answer.
  testsupport::ScopedEnv config("FONTCONFIG_FILE", dir_.write("empty.conf", "<fontconfig></fontconfig>\n").string());
  EXPECT_EQ(platform::font_families_drawable({"DejaVu Sans", "Cascadia Code"}), (std::vector<bool>{true, true}));
}

}  // namespace
