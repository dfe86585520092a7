// The screen's scale, from X11's own figures where the game runs on X11 (SDL has none there without RandR
// sizes).
#include "frontends/desktop/screen_scale.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef TIERUP_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace tu::desktop {

namespace {

#ifdef TIERUP_HAVE_X11
// "Xft.dpi:\t192" in the resource database the desktop keeps on the root window; 0 when it is not there.
float xftDpi(Display* d) {
    const char* all = XResourceManagerString(d);
    if (!all) return 0;
    std::string rm = all;
    for (size_t at = rm.find("Xft.dpi:"); at != std::string::npos; at = rm.find("Xft.dpi:", at + 1)) {
        if (at != 0 && rm[at - 1] != '\n') continue;
        return std::strtof(rm.c_str() + at + 8, nullptr);
    }
    return 0;
}

float x11Dpi() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    float dpi = xftDpi(d);
    int s = DefaultScreen(d);
    if (!(dpi > 0) && DisplayHeightMM(d, s) > 0)
        dpi = float(DisplayHeight(d, s)) * 25.4f / float(DisplayHeightMM(d, s));
    XCloseDisplay(d);
    return dpi;
}
#else
float x11Dpi() { return 0; }
#endif

}  // namespace

float scaleForDpi(float dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi)) return 1;
    return std::clamp(std::round(dpi / 96.f * 4) / 4, 1.f, 4.f);
}

float screenScale() {
    float dpi = x11Dpi();
    if (!(dpi > 0)) {
        float ddpi = 0, hdpi = 0, vdpi = 0;
        if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0) dpi = vdpi;
    }
    return scaleForDpi(dpi);
}

}  // namespace tu::desktop
