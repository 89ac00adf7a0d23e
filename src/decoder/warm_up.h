// What the decoder's loaders need a file for, opened before the decoder
// locks itself down, when no file can be opened any more. Decoder process
// only, on the thread that decodes (the fonts are kept per thread).
#pragma once

namespace decoder {

// Loads the loaders gdk-pixbuf keeps as modules, and draws text in the
// default font families (sans-serif, serif and monospace, regular and bold)
// and in the CJK and emoji fonts where installed, so that their font files
// are mapped and kept: afterwards SVG text in any of them is drawn.
void warm_up();

}  // namespace decoder
