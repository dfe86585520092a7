// The tier palette: twenty tile colours alternating light and dark while walking the hue circle.
#include "frontends/draw/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tu::draw {
namespace {

constexpr Color hex(uint32_t rgb) {
    return {float((rgb >> 16) & 0xff) / 255.f, float((rgb >> 8) & 0xff) / 255.f, float(rgb & 0xff) / 255.f, 1};
}

// Even tiers light, odd tiers dark: neighbouring tiers differ in luminance by at least 0.37 (on a 0..1
// scale), and the hue moves on by roughly a third of the circle each step.
constexpr uint32_t kTierRgb[kTierCount] = {
    0xF3E9D2, 0x1F6AA5, 0xF5B041, 0x7D3C98, 0xF9E076, 0x17703E, 0x9FD8F0, 0xB03A2E, 0xD9C2F0, 0x1B4F72,
    0xA8E6A1, 0x784212, 0xF5A6B8, 0x0E6655, 0xE6EE9C, 0x34495E, 0xFFD7A8, 0x8E1E5A, 0xB2EBF2, 0x4A235A,
};

constexpr Color kDarkLabel = hex(0x1C1C24);
constexpr Color kLightLabel = hex(0xFFFFFF);

Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

TileStyle styleFor(Color fill) {
    TileStyle s;
    s.fill = fill;
    s.label = contrast(fill, kLightLabel) > contrast(fill, kDarkLabel) ? kLightLabel : kDarkLabel;
    // The rim leans toward the label colour: dark tiles get a lighter edge, light tiles a darker one, so
    // every tile stands out from the board whatever the board's colour.
    s.rim = mix(fill, s.label, 0.3f);
    return s;
}

}  // namespace

float luminance(Color c) { return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b); }

float contrast(Color a, Color b) {
    float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TileStyle tierStyle(int tier) { return styleFor(hex(kTierRgb[std::clamp(tier, 0, kTierCount - 1)])); }

TileStyle starStyle() {
    TileStyle s = styleFor(hex(0x22223A));
    s.label = hex(0xFFC83D);  // the star itself
    return s;
}

std::string tierLabel(int tier) {
    tier = std::clamp(tier, 0, kTierCount - 1);
    int power = tier + 1;  // tier k shows 2^(k+1)
    if (power < 10) return std::to_string(1 << power);
    if (power < 20) return std::to_string(1 << (power - 10)) + "K";
    return std::to_string(1 << (power - 20)) + "M";
}

}  // namespace tu::draw
