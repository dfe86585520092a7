// The scale of the screen the window opens on: how many pixels a point of the user interface takes.
#pragma once

namespace tu::desktop {

/// Dots per inch of the first screen over the 96 a desktop assumes, in quarter steps from 1 to 4 (a 4K screen
/// at 192 dpi gives 2). On X11 the desktop's own setting (the Xft.dpi resource) comes first, then the
/// screen's size in millimetres; elsewhere SDL's answer; 1 when nothing answers.
float screenScale();

/// The scale for a dots-per-inch figure (the rounding above); 1 for a figure that is not a positive number.
float scaleForDpi(float dpi);

}  // namespace tu::desktop
