// Finds the TrueType file the desktop front end draws its text with.
#pragma once

#include <string>

namespace tu::desktop {

/// Path of a scalable "DejaVu Sans" face (bold or regular) found through fontconfig, else the Debian package's
/// file if present, else "". Never throws; the result is stable within a run and cached after the first call.
std::string findFontPath(bool bold);

}  // namespace tu::desktop
