/*
 * Checks that has_render_node goes by file names in a folder, using ordinary files in a temporary
 * directory in place of devices.
 */
#include "shell/model/render_node.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(RenderNode, FoundOnlyByItsName) {
  // The process id keeps parallel runs apart.
  fs::path dir = fs::temp_directory_path() / ("vt-dri-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  EXPECT_FALSE(render::has_render_node(dir)) << "a missing folder: no graphics processor";
  fs::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the file exists before the next
  // check.
  std::ofstream(dir / "card0").put('x');
  EXPECT_FALSE(render::has_render_node(dir)) << "a display card alone draws nothing for us";
  std::ofstream(dir / "renderD128").put('x');
  EXPECT_TRUE(render::has_render_node(dir));
  fs::remove_all(dir);
}

}  // namespace
