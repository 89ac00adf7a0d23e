// Small text helpers shared by commands.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `s` without Unicode White_Space at either end (UTF-8).
std::string_view trim_unicode_ws(std::string_view s);

}  // namespace text
