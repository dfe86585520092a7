// Small value types of the runtime: 2D/3D vectors and colours, in world units (one board cell = 1 unit).
#pragma once

#include <cmath>

namespace tu {

struct Vec2 {
    float x = 0, y = 0;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vec3& o) const { return !(*this == o); }
};

inline float distance(const Vec3& a, const Vec3& b) {
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

inline bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// Sine and cosine of an angle in degrees, computed here rather than by the C library: glibc and the web
/// build's libc may round them differently in the last bit, and a replay's state must be the same on both.
/// Quarter turns are exact; elsewhere the error is far below a float's precision.
inline void sinCosDegrees(float degrees, float& s, float& c) {
    double d = std::fmod(double(degrees), 360.0);  // fmod is exact
    if (d < 0) d += 360.0;
    int quarter = int(d / 90.0);
    double r = d - 90.0 * quarter;
    if (r > 45.0) {
        ++quarter;
        r -= 90.0;
    }
    const double x = r * (3.14159265358979323846 / 180.0), x2 = x * x;  // |x| <= pi/4
    const double sn = x * (1 - x2 / 6 * (1 - x2 / 20 * (1 - x2 / 42 * (1 - x2 / 72 * (1 - x2 / 110)))));
    const double cs = 1 - x2 / 2 * (1 - x2 / 12 * (1 - x2 / 30 * (1 - x2 / 56 * (1 - x2 / 90))));
    switch (quarter & 3) {
        case 0:
            s = float(sn), c = float(cs);
            break;
        case 1:
            s = float(cs), c = float(-sn);
            break;
        case 2:
            s = float(-sn), c = float(-cs);
            break;
        default:
            s = float(-cs), c = float(sn);
            break;
    }
}

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

}  // namespace tu
