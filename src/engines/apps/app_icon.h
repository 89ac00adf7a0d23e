// The file an application's icon reference names.
#pragma once

#include <string>

namespace apps {

// The path part of a DisplayIcon-style reference: trimmed, a trailing
// ",{signed 32-bit index}" dropped, surrounding double quotes removed; ""
// when nothing is left.
std::string icon_reference_path(const std::string& reference);

}  // namespace apps
