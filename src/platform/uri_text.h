// Percent-escaping of URI text ("%XY"), through GLib's URI escaping. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every "%XY" escape decoded to its byte (a NUL byte included); none when a
// "%" is not followed by two hex digits.
std::optional<std::string> uri_unescape(std::string_view text);

// As uri_unescape, but a "%" without two hex digits after it stays as it is,
// the way a lenient URL reader takes a typed address.
std::string uri_unescape_lenient(std::string_view text);

// Every byte but the unreserved ones (A-Z a-z 0-9 - . _ ~) and the ASCII
// characters in `keep` written as "%XY" with upper-case hex. `text` holds
// no NUL byte (paths and names never do).
std::string uri_escape(std::string_view text, const char* keep);

}  // namespace platform
