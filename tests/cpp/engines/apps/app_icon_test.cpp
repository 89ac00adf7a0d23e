/*
 * Checks how icon_reference_path reduces an icon reference to a path: outer blanks and quotes go,
 * and the text after the last comma is cut only if it is a signed 32-bit integer, so
 * ",-2147483648" goes and ",2147483648" stays.
 */
#include <gtest/gtest.h>

#include "engines/apps/app_icon.h"

namespace {

TEST(IconReferencePath, IndexQuotesAndBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"/opt/My App/app.exe\",0", "/opt/My App/app.exe"},
      {" /opt/app.exe , -101 ", "/opt/app.exe"},
      {"/opt/app.exe,+5", "/opt/app.exe"},
      {"/opt/app.exe,icon", "/opt/app.exe,icon"},
      {"/opt/a,b/app.exe", "/opt/a,b/app.exe"},
      {"/opt/app.exe,2147483648", "/opt/app.exe,2147483648"},
      {"/opt/app.exe,-2147483648", "/opt/app.exe"},
      {"/opt/app.exe,", "/opt/app.exe,"},
      {"/opt/app.exe,-", "/opt/app.exe,-"},
      {"   ", ""},
      {"\"\"", ""},
      {"\"\"\" /x \"\"", "/x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(apps::icon_reference_path(in), out) << in;
}

}  // namespace
