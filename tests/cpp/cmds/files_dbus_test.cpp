// open_explorer and open_properties against a recording file manager on a
// private session bus.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cmds/files_driver.h"
#include "cmds/recording_file_manager.h"

namespace {

using nlohmann::json;

using filetests::RecordingFileManager;

// One driver run receives both requests, with its session bus address pointed at the recording
// manager, so the calls it makes can be read back. The link is expected to show up as the folder
// it points to, not under its own name.
TEST(OpenExplorer, AsksTheFileManagerWithOneFileUri) {
  RecordingFileManager manager;
  if (!manager.ready()) GTEST_SKIP() << "no dbus-daemon to run a private session bus";
  filetests::Sandbox box;
  auto folder = box.root.path() / "a b";
  std::filesystem::create_directories(folder);
  auto file = box.root.write("a b/c.txt", "x");
  std::filesystem::create_directory_symlink(folder, box.root.path() / "link");
  auto env = box.env();
  env["DBUS_SESSION_BUS_ADDRESS"] = manager.address();
  auto lines = filetests::run_driver_with(
      {json{{"id", 1}, {"cmd", "open_explorer"}, {"args", {{"path", file.string()}}}}.dump(),
       json{{"id", 2}, {"cmd", "open_properties"}, {"args", {{"path", (box.root.path() / "link").string()}}}}.dump()},
      env);
  EXPECT_EQ(lines.size(), 2u);
  auto calls = manager.calls();
  // The two calls may arrive in either order. After sorting, "ShowItemProperties" comes first
  // because capital P sorts before the small s of "ShowItems".
  std::sort(calls.begin(), calls.end());
  // Just the space of "a b" is written escaped here; the temp root goes in as it is, so its path
  // must need no escaping.
  const std::string folder_uri = "file://" + box.root.path().string() + "/a%20b";
  EXPECT_EQ(calls, (std::vector<std::string>{"ShowItemProperties " + folder_uri, "ShowItems " + folder_uri + "/c.txt"}));
}

}  // namespace
