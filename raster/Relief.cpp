/*
 * Turns heights into hillshades and slopes, following gdaldem's arithmetic. ForEachCell collects
 * the 3 x 3 neighbourhood of each block cell, reduces it to a Horn gradient and passes that to the
 * callback of the public function, which returns the output value. Cells on the lattice's edge go
 * through GatherNeighbourhood for extrapolation, while the others are read directly and so need a
 * halo of one cell around the block. The gradient stays eight times too large until the callbacks
 * divide by 8.
 */
#include "raster/Relief.h"

#include <cmath>
#include <numbers>

#include "Neighbourhood.h"

namespace korvale::raster {

namespace {

constexpr double DegreesToRadians = std::numbers::pi / 180.0;
constexpr double RadiansToDegrees = 180.0 / std::numbers::pi;

// Horn's gradient as gdaldem scales it: x west minus east over the row's X,
// y south minus north over -Y (gdaldem divides by the geotransform's
// negative row step).
struct Gradient {
    double X = 0.0;
    double Y = 0.0;
};

// The weights 1, 2, 1 on each side, two cells apart, add up to 8 times the slope. Ground rising by
// 1 per cell to the east at a spacing of 1 gives X = -8.
inline Gradient HornGradient(const double z[9], double inverseX, double inverseY) noexcept
{
    return {((z[0] + z[3] + z[3] + z[6]) - (z[2] + z[5] + z[5] + z[8])) * inverseX,
            ((z[6] + z[7] + z[7] + z[8]) - (z[0] + z[1] + z[1] + z[2])) * inverseY};
}

// gdaldem's float result as a byte: rounded half up, at most 255.
inline std::uint8_t ByteOf(double value) noexcept
{
    // The cast truncates, so adding a half rounds: 180.6 becomes 181.1 and then 181. The value
    // must not be negative; the callers pass at least 0.
    const float f = static_cast<float>(value) + 0.5f;
    return f >= 255.0f ? std::uint8_t{255} : static_cast<std::uint8_t>(f);
}

// Runs cell(z, inverseX, inverseY) over every block cell that has a value and
// writes `none` where it has none.
template <class T, class Cell>
void ForEachCell(const HeightWindow& in, T* out, std::ptrdiff_t outStride, T none, Cell cell)
{
    double z[9];
    const std::ptrdiff_t s = in.Stride;
    const float noData = in.NoData;
    // Columns away from the lattice's west and east edges.
    const int first = in.Edges.West ? 1 : 0, last = in.Columns - (in.Edges.East ? 1 : 0);
    for (int r = 0; r < in.Rows; ++r) {
        const RowSpacing& spacing = in.SpacingOf(r);
        // Taken anew for each row, since the spacing may change from row to row.
        const double inverseX = 1.0 / spacing.X, inverseY = 1.0 / -spacing.Y;
        T* row = out + r * outStride;
        const bool edgeRow = (in.Edges.North && r == 0) || (in.Edges.South && r == in.Rows - 1);
        for (int c = 0; c < in.Columns; ++c) {
            // Beyond the lattice the window holds no real heights, so these cells take the
            // extrapolating path. Seams between blocks do not count as edges.
            if (edgeRow || c < first || c >= last) {
                row[c] = detail::GatherNeighbourhood(in, r, c, z) ? cell(HornGradient(z, inverseX, inverseY)) : none;
                continue;
            }
            // Inside the lattice: Gather's own rule, its tests without branches.
            const float* p = in.At(r - 1, c - 1);
            const float v[9] = {p[0], p[1], p[2], p[s], p[s + 1], p[s + 2], p[2 * s], p[2 * s + 1], p[2 * s + 2]};
            const float h = v[4];
            if (!in.HasValue(h)) {
                row[c] = none;
                continue;
            }
            bool all = true;
            // x == x rules out NaN. The single & evaluates both tests each time, which keeps the
            // loop free of jumps.
            for (const float x : v) all &= (x == x) & (x != noData);
            if (all) {
                for (int k = 0; k < 9; ++k) z[k] = v[k];
            } else {
                // A missing neighbour takes the centre's height, the same substitution Gather
                // makes, so both paths agree.
                for (int k = 0; k < 9; ++k) z[k] = in.HasValue(v[k]) ? v[k] : h;
            }
            row[c] = cell(HornGradient(z, inverseX, inverseY));
        }
    }
}

}  // namespace

void Hillshade(const HeightWindow& in, const HillshadeParams& params, std::uint8_t* out, std::ptrdiff_t outStride)
{
    // gdaldem's constants, built in its order.
    const double zFactor = params.ZFactor / 8.0;
    const double sinAltitude = std::sin(params.Altitude * DegreesToRadians);
    const double azimuth = params.Azimuth * DegreesToRadians;
    // The 1 / 8 inside zFactor cancels the gradient's factor of 8, here and in squareZ.
    const double cosAltitudeZ = std::cos(params.Altitude * DegreesToRadians) * zFactor;
    const double cosAzimuth254 = 254.0 * (std::cos(azimuth) * cosAltitudeZ);
    const double sinAzimuth254 = 254.0 * (std::sin(azimuth) * cosAltitudeZ);
    const double squareZ = zFactor * zFactor;
    const double sinAltitude254 = 254.0 * sinAltitude;
    ForEachCell(in, out, outStride, std::uint8_t{0}, [&](Gradient g) {
        const double xxPlusYy = g.X * g.X + g.Y * g.Y;
        const double cang254 =
            (sinAltitude254 - (g.Y * cosAzimuth254 - g.X * sinAzimuth254)) / std::sqrt(1.0 + squareZ * xxPlusYy);
        // Shades run from 1 to 255 and 0 is left for cells without a value. Slopes turned away
        // from the light stop at 1. Flat ground at an altitude of 45 degrees gives 1 + 179.6,
        // stored as 181.
        return ByteOf(cang254 <= 0.0 ? 1.0 : 1.0 + cang254);
    });
}

// Blends four fixed lights, at 225, 270, 315 and 360 degrees, each weighted by how the slope is
// oriented. params.Azimuth is not read.
void MultiHillshade(const HeightWindow& in, const HillshadeParams& params, std::uint8_t* out,
                    std::ptrdiff_t outStride)
{
    const double zFactor = params.ZFactor / 8.0;
    const double cosAltitudeZ = std::cos(params.Altitude * DegreesToRadians) * zFactor;
    const double squareZ = zFactor * zFactor;
    const double sinAltitude127 = 127.0 * std::sin(params.Altitude * DegreesToRadians);
    const double sinAltitude254 = 254.0 * std::sin(params.Altitude * DegreesToRadians);
    const double cosAltitudeZ127 = 127.0 * cosAltitudeZ;
    const double cos225AltitudeZ127 = 127.0 * std::cos(225.0 * DegreesToRadians) * cosAltitudeZ;
    ForEachCell(in, out, outStride, std::uint8_t{0}, [&](Gradient g) {
        const double x = g.X, y = g.Y;
        const double xx = x * x, yy = y * y, xxPlusYy = xx + yy;
        // Flat ground has no orientation, and the division by xxPlusYy below would be 0 / 0.
        if (xxPlusYy == 0.0) return ByteOf(1.0 + sinAltitude254);
        // Each light is cut off at 0 before the blend, so one behind the slope cannot darken what
        // the others add.
        auto lit = [](double v) { return v <= 0.0 ? 0.0 : v; };
        const double v225 = lit(sinAltitude127 + (x - y) * cos225AltitudeZ127);
        const double v270 = lit(sinAltitude127 - x * cosAltitudeZ127);
        const double v315 = lit(sinAltitude127 + (x + y) * cos225AltitudeZ127);
        const double v360 = lit(sinAltitude127 - y * cosAltitudeZ127);
        // Equals (x - y)^2 / 2, and w315 equals (x + y)^2 / 2. For x 3 and y 1 the weights are 2,
        // 9, 8 and 1, together 20 or twice xxPlusYy, which is why the lights are scaled to 127 and
        // not 254.
        const double w225 = 0.5 * xxPlusYy - x * y;
        const double w270 = xx;
        const double w315 = xxPlusYy - w225;
        const double w360 = yy;
        const double cang127 = ((w225 * v225 + w270 * v270 + w315 * v315 + w360 * v360) / xxPlusYy) /
                               std::sqrt(1.0 + squareZ * xxPlusYy);
        return ByteOf(1.0 + cang127);
    });
}

namespace {

inline float DegreesOfGradient(Gradient g) noexcept
{
    // Dividing by 8 undoes the Horn weights: a gradient of length 8 is a slope of 1, or 45
    // degrees.
    return static_cast<float>(std::atan(std::sqrt(g.X * g.X + g.Y * g.Y) / 8.0) * RadiansToDegrees);
}

}  // namespace

void SlopeDegrees(const HeightWindow& in, float* out, std::ptrdiff_t outStride)
{
    ForEachCell(in, out, outStride, dem::NoData, DegreesOfGradient);
}

void SlopeByte(const HeightWindow& in, std::uint8_t* out, std::ptrdiff_t outStride)
{
    // The angle is narrowed to float before ByteOf rounds it, so the byte is the rounded value of
    // what SlopeDegrees writes. Flat ground gives 0, and no slope exceeds 90.
    ForEachCell(in, out, outStride, SlopeByteNoData, [](Gradient g) { return ByteOf(DegreesOfGradient(g)); });
}

}  // namespace korvale::raster
