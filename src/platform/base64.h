// Standard Base64 (A-Z a-z 0-9 + /, "=" padding), GLib's encoder; no bytes
// give "". Any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);

}  // namespace platform
