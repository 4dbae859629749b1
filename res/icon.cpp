// Icon 128: a satellite dish on a set-top box, 32 x 32, drawn into ARGB pixels.
#include "res/resource.h"
#include "res/templates.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Pixels are stored row by row, so pixel (x, y) sits at index y * 32 + x.
constexpr int kSize = 32;
using Pixels = std::array<std::uint32_t, kSize * kSize>;

// Every colour has alpha 0xFF, so none is zero; zero marks an empty pixel, which the mask test in
// Dish relies on.
constexpr std::uint32_t kOutline = 0xFF1E2630;
constexpr std::uint32_t kDishLight = 0xFFE8ECF0;
constexpr std::uint32_t kDishShade = 0xFF8E9AA6;
constexpr std::uint32_t kArm = 0xFF56606C;
constexpr std::uint32_t kSignal = 0xFFF2C12E;
constexpr std::uint32_t kBoxTop = 0xFF6A7F98;
constexpr std::uint32_t kBoxBody = 0xFF34445A;
constexpr std::uint32_t kDisplay = 0xFF3BE07A;
constexpr std::uint32_t kLed = 0xFFE5483C;
constexpr std::uint32_t kKey = 0xFFB8C2CC;

// Writes outside the 32 x 32 grid are dropped, so shapes may run past the edges; the signal rings
// do.
void Put(Pixels& p, int x, int y, std::uint32_t c)
{
    if (x >= 0 && x < kSize && y >= 0 && y < kSize)
        p[static_cast<std::size_t>(y * kSize + x)] = c;
}

std::uint32_t At(const Pixels& p, int x, int y)
{
    // Off-grid reads return 0 (empty), so a dish pixel on the icon's border counts as an edge.
    if (x < 0 || x >= kSize || y < 0 || y >= kSize)
        return 0;
    return p[static_cast<std::size_t>(y * kSize + x)];
}

// Inclusive rectangle with a one-pixel outline.
void Box(Pixels& p, int x0, int y0, int x1, int y1, std::uint32_t fill)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            Put(p, x, y, (x == x0 || x == x1 || y == y0 || y == y1) ? kOutline : fill);
}

// Integer line drawing that sets both end pixels. For example, (12,15) to (12,18): dx=0, dy=-3, so
// each step moves only y, and four pixels are set.
void Line(Pixels& p, int x0, int y0, int x1, int y1, std::uint32_t c)
{
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Put(p, x0, y0, c);
        if (x0 == x1 && y0 == y1)
            return;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The dish: an ellipse tilted to face the upper right, lit on its open side, outlined.
void Dish(Pixels& p)
{
    const double cx = 12.0, cy = 11.0, a = 9.5, b = 5.0, angle = -0.6;
    const double c = std::cos(angle), s = std::sin(angle);
    // The dish is drawn into its own mask first, so the edge test sees only dish pixels and not
    // the signal drawn earlier.
    Pixels mask{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // Rotates the pixel centre by the angle into the ellipse's frame; v below 1.5 gets the
            // light colour.
            double u = dx * c + dy * s, v = -dx * s + dy * c;
            if ((u * u) / (a * a) + (v * v) / (b * b) <= 1.0)
                mask[static_cast<std::size_t>(y * kSize + x)] = v < 1.5 ? kDishLight : kDishShade;
        }
    }
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            std::uint32_t m = At(mask, x, y);
            if (!m)
                continue;
            // A pixel is outlined when any of its four neighbours lies outside the ellipse.
            bool edge = !At(mask, x - 1, y) || !At(mask, x + 1, y) || !At(mask, x, y - 1) || !At(mask, x, y + 1);
            Put(p, x, y, edge ? kOutline : m);
        }
    }
}

// Waves from the satellite in the upper right corner.
void Signal(Pixels& p)
{
    for (double r : {4.5, 8.5}) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // The rings are centred on the top-right corner (32, 0); pixels within 0.6 of
                // radius 4.5 or 8.5 are set, so only a quarter of each ring shows.
                double dx = x + 0.5 - kSize, dy = y + 0.5;
                if (std::fabs(std::sqrt(dx * dx + dy * dy) - r) < 0.6)
                    Put(p, x, y, kSignal);
            }
        }
    }
}

Pixels Draw()
{
    // Later shapes overwrite earlier ones, so the dish covers the signal and the stand and box
    // cover the dish.
    Pixels p{};
    Signal(p);
    Dish(p);
    Line(p, 12, 11, 20, 5, kArm); // feed arm
    Box(p, 19, 3, 22, 6, kArm);   // feed horn
    Line(p, 12, 15, 12, 18, kArm); // stand
    Line(p, 9, 18, 15, 18, kArm);

    Box(p, 2, 19, 29, 28, kBoxBody); // the set-top box
    for (int x = 3; x <= 28; ++x)
        Put(p, x, 20, kBoxTop);
    Box(p, 16, 22, 26, 26, kDisplay);
    Put(p, 5, 24, kLed);
    Put(p, 6, 24, kLed);
    Put(p, 9, 24, kKey);
    Put(p, 11, 24, kKey);
    Put(p, 13, 24, kKey);
    Box(p, 4, 29, 7, 30, kOutline); // feet
    Box(p, 24, 29, 27, 30, kOutline);
    return p;
}

} // namespace

platform::IconTemplate AppIconTemplate()
{
    // Static storage means Draw runs once, and the returned pointer stays valid after this
    // function returns.
    static const Pixels pixels = Draw();
    return {IDR_MAINFRAME, kSize, kSize, pixels.data()};
}
