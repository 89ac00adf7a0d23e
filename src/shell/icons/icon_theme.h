// File-type icons for the page, registered as the window's icon source: the
// desktop's own icon theme when a display is open, else the fallback theme,
// drawn as the headless driver draws them (fileops::theme_icon_source).
#pragma once

namespace shell {

// Registers the icon source (fileops::set_icon_source). Call once at start-up;
// in the window after the toolkit is initialised.
void install_icon_theme();

}  // namespace shell
