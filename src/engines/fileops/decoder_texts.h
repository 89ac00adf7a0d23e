// What a preview or an icon answers when the picture decoders could not
// draw it, which says nothing of the file: a later request may well succeed.
#pragma once

#include <string_view>

namespace fileops {

// Every decoder was at work on other pictures (or was killed or stopped
// from outside) for the whole time limit.
inline constexpr std::string_view kDecodersBusy = "busy";
// No decoder could be started: the decoder program is missing or cannot
// run, or this system cannot give it its sandbox.
inline constexpr std::string_view kNoPictureDecoder = "picture decoder could not start";

}  // namespace fileops
