/*
 * Measures how open the terrain is above and below each block cell, by following eight azimuths
 * out to a radius and averaging the horizon angles found. ForEachOpenness does the scan and hands
 * its results to callbacks, with which the two entry points store degrees as floats or one signed
 * difference as a byte. Cells without a value go to a second callback, so either output writes its
 * own marker for them.
 */
#include "raster/Openness.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace korvale::raster {

namespace {

constexpr double RadiansToDegrees = 180.0 / std::numbers::pi;

struct Openness {
    double Positive = 90.0;
    double Negative = 90.0;
};

// Runs cell(r, c, openness) over the block cells with a value and none(r, c)
// over the others.
template <class Cell, class None>
void ForEachOpenness(const HeightWindow& in, const OpennessParams& params, Cell cell, None none)
{
    const int radius = params.Radius;
    // The rays below step up to `radius` cells past the block with no bounds test, so this check
    // is what keeps them inside the window.
    if (radius < 1 || in.Halo < radius) throw std::invalid_argument("Openness: the halo is narrower than the radius");
    constexpr int Steps[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    // 1 / (k d) of each azimuth's k-th cell, for the row at hand.
    std::vector<double> inverse(static_cast<std::size_t>(8 * radius));
    for (int r = 0; r < in.Rows; ++r) {
        const RowSpacing& spacing = in.SpacingOf(r);
        const double diagonal = std::sqrt(spacing.X * spacing.X + spacing.Y * spacing.Y);
        std::ptrdiff_t offsets[8];
        for (int d = 0; d < 8; ++d) {
            const int dr = Steps[d][0], dc = Steps[d][1];
            // With X 3 and Y 4 the diagonal is 5, so the third cell to the north-east gets 1 / 15.
            const double step = dr == 0 ? spacing.X : (dc == 0 ? spacing.Y : diagonal);
            offsets[d] = dr * in.Stride + dc;
            for (int k = 1; k <= radius; ++k)
                inverse[static_cast<std::size_t>(d * radius + k - 1)] = 1.0 / (k * step);
        }
        for (int c = 0; c < in.Columns; ++c) {
            const float* centre = in.At(r, c);
            const float z = *centre;
            if (!in.HasValue(z)) {
                none(r, c);
                continue;
            }
            double positive = 0.0, negative = 0.0;
            int azimuths = 0;
            for (int d = 0; d < 8; ++d) {
                // atan is monotonic: the extreme angles are those of the
                // extreme tangents.
                double highest = 0.0, lowest = 0.0;
                bool any = false;
                const float* p = centre;
                const double* inv = inverse.data() + d * radius;
                for (int k = 0; k < radius; ++k) {
                    p += offsets[d];
                    const float v = *p;
                    // A gap is skipped but k still advances, so the cells behind it keep their
                    // true distance.
                    if (!in.HasValue(v)) continue;
                    const double t = (static_cast<double>(v) - z) * inv[k];
                    // The first value replaces the zeros; otherwise a ray that descends all the
                    // way would report a level horizon. Tangents -0.2 and -0.5 leave highest at
                    // -0.2, which adds 101.3 degrees to positive, and lowest at -0.5, which adds
                    // 63.4 to negative.
                    if (!any) {
                        highest = lowest = t;
                        any = true;
                    } else {
                        highest = t > highest ? t : highest;
                        lowest = t < lowest ? t : lowest;
                    }
                }
                // An azimuth without a value counts in neither the sums nor the divisor.
                if (!any) continue;
                positive += 90.0 - std::atan(highest) * RadiansToDegrees;
                negative += 90.0 + std::atan(lowest) * RadiansToDegrees;
                ++azimuths;
            }
            cell(r, c, azimuths ? Openness{positive / azimuths, negative / azimuths} : Openness{});
        }
    }
}

}  // namespace

void OpennessDegrees(const HeightWindow& in, const OpennessParams& params, float* positive, float* negative,
                     std::ptrdiff_t outStride)
{
    ForEachOpenness(
        in, params,
        [&](int r, int c, Openness o) {
            if (positive) positive[r * outStride + c] = static_cast<float>(o.Positive);
            if (negative) negative[r * outStride + c] = static_cast<float>(o.Negative);
        },
        [&](int r, int c) {
            if (positive) positive[r * outStride + c] = dem::NoData;
            if (negative) negative[r * outStride + c] = dem::NoData;
        });
}

void OpennessByte(const HeightWindow& in, const OpennessParams& params, std::uint8_t* out, std::ptrdiff_t outStride)
{
    // Written as a negation so that NaN is rejected too.
    if (!(params.Range > 0.0)) throw std::invalid_argument("OpennessByte: a range of no degrees");
    const double scale = 127.0 / params.Range;
    ForEachOpenness(
        in, params,
        [&](int r, int c, Openness o) {
            // Equal angles land on 128. With Range 2 the scale is 63.5, so 91 against 89 gives
            // 192. The clamp at 1 keeps 0 free for cells without a value.
            const double v = std::floor(128.0 + (o.Positive - o.Negative) / 2.0 * scale + 0.5);
            out[r * outStride + c] = static_cast<std::uint8_t>(v < 1.0 ? 1.0 : (v > 255.0 ? 255.0 : v));
        },
        [&](int r, int c) { out[r * outStride + c] = 0; });
}

}  // namespace korvale::raster
