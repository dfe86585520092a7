// Font lookup through fontconfig, with the Debian DejaVu files as the fallback.
#include "frontends/desktop/font_lookup.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <initializer_list>
#include <optional>

namespace tu::desktop {
namespace {

constexpr const char* kBoldFallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kRegularFallback = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool readable(const std::string& path) { return !path.empty() && access(path.c_str(), R_OK) == 0; }

// FcFontMatch always answers with its best candidate, which on a bare system may be a bitmap face that
// SDL_ttf cannot scale; only scalable files are taken.
std::string matchWithFontconfig(bool bold) {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(bold ? "DejaVu Sans:bold" : "DejaVu Sans"));
    if (pattern) {
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match && result == FcResultMatch) {
            FcChar8* file = nullptr;
            FcBool scalable = FcFalse;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
                FcPatternGetBool(match, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable)
                path = reinterpret_cast<const char*>(file);
        }
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    FcConfigDestroy(config);
    return readable(path) ? path : std::string();
}

std::string lookUp(bool bold) {
    std::string path = matchWithFontconfig(bold);
    if (!path.empty()) return path;
    // Either weight is better than no text at all.
    const char* const order[2] = {bold ? kBoldFallback : kRegularFallback, bold ? kRegularFallback : kBoldFallback};
    for (const char* candidate : order)
        if (readable(candidate)) return candidate;
    return {};
}

}  // namespace

std::string findFontPath(bool bold) {
    static std::optional<std::string> cached[2];
    std::optional<std::string>& slot = cached[bold ? 1 : 0];
    if (!slot) slot = lookUp(bold);
    return *slot;
}

}  // namespace tu::desktop
