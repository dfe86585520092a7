// Block tile colours and labels: one colour per tier, chosen so that neighbouring tiers differ in lightness.
//
// Equal tiers must be spotted at a glance, also by players who do not tell red from green or blue from
// yellow. The palette therefore alternates light and dark tiles from one tier to the next (lightness survives
// every kind of colour blindness), walks the hue circle at the same time, and always prints the number in a
// colour with strong contrast to its tile. Colours are straight RGBA in 0..1.
#pragma once

#include <string>

#include "frontends/draw/canvas.h"

namespace tu::draw {

constexpr int kTierCount = 20;    // block pictures 0..19 are the tiers
constexpr int kStarPicture = 20;  // the star block's picture

struct TileStyle {
    Color fill;   // the tile's face
    Color rim;    // a slightly darker edge drawn around the face
    Color label;  // the number printed on it
};

/// The style of tier `tier` (0 shows 2, 19 shows 1M); values outside 0..19 are clamped.
TileStyle tierStyle(int tier);
/// The star block: a dark tile carrying a gold star.
TileStyle starStyle();
/// The number tier `tier` shows, 2^(tier+1): "2", "4", ... "512", "1K", ... "512K", "1M".
std::string tierLabel(int tier);

/// Relative luminance (sRGB, 0 black .. 1 white), used to keep labels readable and tiers apart.
float luminance(Color c);
/// Contrast ratio between two colours, 1 (same) .. 21 (black on white).
float contrast(Color a, Color b);

}  // namespace tu::draw
