// File replacement that never leaves a half-written file in place.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes `bytes` to `temp` (created or truncated), flushes it to disk and
// renames it over `target`. On failure `target` is untouched; the error is
// os_error_text() of the failing call. A temp file left behind stays.
std::expected<void, std::string> replace_file(const std::filesystem::path& target, const std::filesystem::path& temp,
                                              std::string_view bytes);

}  // namespace platform
