// Pictures from files no one vouches for (a previewed photo, an icon a
// theme or a desktop entry names), decoded and scaled to a small size.
//
// The program itself never decodes one: decode_picture_apart hands the
// file's descriptor to a decoder process (vantorel-decoder, src/decoder/)
// with hard limits of its own, so a file that crashes a decoding library,
// or makes it take gigabytes or minutes, ends that process and not the
// program. The budget (picture_budget.h) is checked here on what the file
// says of itself first, a cheap refusal, and again by the decoder as it
// decodes.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <stop_token>

#include "platform/picture_budget.h"
#include "platform/small_file.h"

namespace platform {

// Which decoders a request waits for: icons have theirs, so a row of file
// icons never waits behind a screenful of previews.
enum class DecoderLane { icon, preview };

// The picture in `file` (opened by open_small_regular_file), decoded in a
// decoder process (vantorel-decoder, found beside the running program)
// under hard limits: its address space, processor time, an allow-list of
// system calls. `budget` is checked here on the header first, a cheap
// refusal, walked through the descriptor a window at a time (a read that
// fails gives "unreadable"); the decoder reads the same descriptor and
// checks the budget again as it decodes. The budget's time limit bounds
// the whole request: the header walk ("out_of_time" when the file is not
// walked by then, "stopped" on `stop`, looked at before each window), the
// wait for a free decoder of its lane ("busy" when none came free) and the
// decode, past which the decoder
// is killed ("out_of_time", or "busy" when the request had waited over a
// tenth of the limit, for a free decoder or for a fresh one to start: the
// wait may have taken the time, not the file). A
// decoder the file makes crash or overrun a limit gives "ended". A decoder
// is looked at before each use: one that ended, or was killed or stopped
// from outside, is replaced, and a request whose decoder is killed or
// stopped from outside goes to a fresh one ("busy" when none could finish
// it in time); the reaper collects each the moment it ends. No decoder that
// can be started (missing, not executable, no sandbox here) gives
// "no_decoder", logged as such. An answer is taken only when it echoes the
// request's serial; a decoder that sends anything beyond its answer is
// retired. Each failure of a decoder is logged with `name` (the file's
// path). Decoders stay for later requests. Any thread; answers within the
// time limit.
std::expected<Picture, PictureRefusal> decode_picture_apart(const SmallFile& file, const std::string& name,
                                                            const PictureBudget& budget, std::uint32_t box, PictureFit fit,
                                                            DecoderLane lane, std::stop_token stop = {});

// The decoder program: beside the running program's own executable.
std::string picture_decoder_program();

}  // namespace platform
