// Trimming and splitting plain text lines (sysfs values, mountinfo, key
// files, header values). Byte-wise, no locale. Pure.
#pragma once

#include <string_view>
#include <vector>

namespace platform {

// `text` without the bytes of `blanks` at either end; a view into `text`.
std::string_view trim_blanks(std::string_view text, std::string_view blanks);

// The runs of `text` between spaces (U+0020 only), in order; empty runs are
// dropped. Views into `text`.
std::vector<std::string_view> split_blanks(std::string_view text);

}  // namespace platform
