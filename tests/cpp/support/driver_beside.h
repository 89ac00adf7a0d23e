// A folder holding the driver and, beside it, a decoder program of the
// test's choice under the decoder's name (or none): the driver finds its
// decoder beside its own executable, so it starts what the test put there.
// The driver is hard-linked into the folder (copied where that cannot be).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "support/temp_dir.h"

namespace testsupport {

class DriverBeside {
 public:
  // `decoder` empty: no decoder beside the driver. `fake_mode`: what the
  // fake decoder (decoder/fake_decoder_main.cpp) is to do, in the file it
  // reads beside itself.
  explicit DriverBeside(const std::filesystem::path& decoder, const std::string& fake_mode = {}) {
    link_or_copy(VANTOREL_DRIVER, driver());
    if (!decoder.empty()) link_or_copy(decoder, dir_.path() / "vantorel-decoder");
    if (!fake_mode.empty()) dir_.write("fake-decoder-mode", fake_mode + "\n");
  }
  std::filesystem::path driver() const { return dir_.path() / "vantorel-driver"; }

 private:
  static void link_or_copy(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::create_hard_link(from, to, ec);
    if (ec) std::filesystem::copy_file(from, to);
  }
  TempDir dir_;
};

}  // namespace testsupport
