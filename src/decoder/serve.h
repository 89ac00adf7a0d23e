// The decoder process's requests, one at a time over the socket on standard
// input: a fixed request with the file's descriptor beside it, answered
// with a fixed head and, for a picture, exactly its pixels
// (platform/picture_wire.h). Decoder process only, after start_up().
#pragma once

namespace decoder {

// Serves requests until the input ends or is broken, or the process has
// used its processor time; gives the process's exit code.
int serve();

}  // namespace decoder
