/*
 * Gives tests scratch folders and environment overrides that are undone when their objects are
 * destroyed, plus helpers that read and write whole files.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {
namespace fs = std::filesystem;

std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_rested(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
  fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vt-test-XXXXXX").string();
  // mkdtemp fills in the X's in place, so pattern holds the real folder name only after this call.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave folders (this one too) without permissions; give them
  // back before removing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  // Each folder gets its permissions before the increment that descends into it, so folders nested
  // in locked ones are reached too. Symlinks are passed over, since the change would land on their
  // target.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::write(const std::string& relative, const std::string& content) const {
  fs::path file = path_ / relative;
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  return file;
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  // had_ tells a variable set to empty from an unset one; old_ copies the text because setenv may
  // invalidate the pointer.
  if (const char* old = std::getenv(name_.c_str())) {
    had_ = true;
    old_ = old;
  }
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace testsupport
