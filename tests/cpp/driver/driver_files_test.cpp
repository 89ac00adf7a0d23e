// The driver with a registry file that is a FIFO no one writes and a package
// database that is a device: the listing answers at once, saying which files
// it could not read (never an empty list as if all went well), and the
// driver leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/driver_pipe.h"
#include "support/temp_dir.h"

namespace {

TEST(DriverFiles, ListingAnswersWhenItsFilesAreNotRegularFiles) {
  testsupport::TempDir config;
  std::filesystem::create_directories(config.path() / "vantorel");
  ASSERT_EQ(::mkfifo((config.path() / "vantorel" / "registry.json").c_str(), 0600), 0);
  testsupport::ScopedEnv dpkg("VANTOREL_DPKG_STATUS", "/dev/zero");
  auto run = testsupport::run_driver({R"({"id":1,"cmd":"list_installed_apps"})"}, config.path());
  EXPECT_EQ(run.exit_code, 0);
  const std::string registry = (config.path() / "vantorel" / "registry.json").string();
  EXPECT_EQ(run.lines, (std::vector<std::string>{R"({"id":1,"reply":{"success":false,"error":"Failed to list apps: )" +
                                                 registry + R"(: not a regular file; /dev/zero: not a regular file"}})"}));
}

}  // namespace
