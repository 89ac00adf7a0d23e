// File-type icons from the GTK icon theme, registered as the program's icon
// source. Needs no display: without one the theme is "Adwaita", with one the
// desktop's own. Used by the window and the headless driver alike.
#pragma once

namespace shell {

// Registers the icon source (fileops::set_icon_source). Call once at start-up;
// in the window after the toolkit is initialised.
void install_icon_theme();

}  // namespace shell
