// File-type icons from the GTK icon theme, registered as the window's icon
// source: the desktop's own theme when a display is open, else "Adwaita".
// The headless driver draws them without GTK (fileops::theme_icon_source).
#pragma once

namespace shell {

// Registers the icon source (fileops::set_icon_source). Call once at start-up;
// in the window after the toolkit is initialised.
void install_icon_theme();

}  // namespace shell
