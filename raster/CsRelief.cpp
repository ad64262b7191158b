#include "raster/CsRelief.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include "raster/Arctangent.h"
#include "Neighbourhood.h"

namespace korvale::raster {

namespace {

// A value scaled to 0..1 over [low, high] and clamped, as csmap-py's rgbify.
inline double Unit(double v, double low, double high) noexcept
{
    const double u = (v - low) / (high - low);
    return u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
}

// An 8-bit layer channel: truncated, as numpy stores a float in uint8. Every
// channel's value lies within 0..255, where the conversion to an integer is
// that truncation (without the branch std::trunc takes beyond SSE2).
inline double Channel(double v) noexcept { return static_cast<double>(static_cast<int>(v)); }

struct Rgb {
    double R, G, B;
};

// The five layers blended in csmap-py's order and truncated.
void Blend(double height, double slope, double curvature, const CsParams& p, std::uint8_t* out) noexcept
{
    const double h = Unit(height, p.HeightLow, p.HeightHigh);
    const double s = Unit(slope, p.SlopeLow, p.SlopeHigh);
    const double c = Unit(curvature, p.CurvatureLow, p.CurvatureHigh);
    const double grey = Channel((1 - h) * 255);
    const Rgb heightGrey{grey, grey, grey};
    const Rgb slopeRed{Channel(255 - s * 155), Channel(245 - s * 195), Channel(235 - s * 215)};
    const double slopeGrey = Channel((1 - s) * 255);
    const Rgb curvatureBlue{Channel(35 + c * 190), Channel(80 + c * 155), Channel(100 + c * 145)};
    const Rgb curvatureThree =
        c < 0.5 ? Rgb{Channel(75 + c * 170 * 2), Channel(100 + c * 145 * 2), Channel(165 + c * 80 * 2)}
                : Rgb{Channel(245 - (c * 2 - 1) * 100), Channel(245 - (c * 2 - 1) * 190),
                      Channel(245 - (c * 2 - 1) * 195)};
    auto mix = [&](double hc, double sr, double cb, double ct) {
        const double v = hc * 0.030625 + sr * 0.125 + slopeGrey * 0.5 + cb * 0.06125 + ct * 0.25;
        return static_cast<std::uint8_t>(v);
    };
    out[0] = mix(heightGrey.R, slopeRed.R, curvatureBlue.R, curvatureThree.R);
    out[1] = mix(heightGrey.G, slopeRed.G, curvatureBlue.G, curvatureThree.G);
    out[2] = mix(heightGrey.B, slopeRed.B, curvatureBlue.B, curvatureThree.B);
    out[3] = 255;
}

// out[c] = the sum over k of weights[k] x in[c + k step], for n values of
// c. The Gaussian is symmetric: taps k and 2 radius - k share a weight,
// their cells added before the one product.
void Convolve(const std::vector<double>& weights, const double* in, std::size_t step, std::size_t n, double* out) noexcept
{
    const std::size_t radius = weights.size() / 2;
    const double centre = weights[radius];
    const double* middle = in + radius * step;
    for (std::size_t c = 0; c < n; ++c) out[c] = centre * middle[c];
    for (std::size_t k = 0; k < radius; ++k) {
        const double w = weights[k];
        const double* near = in + k * step;
        const double* far = in + (2 * radius - k) * step;
        for (std::size_t c = 0; c < n; ++c) out[c] += w * (near[c] + far[c]);
    }
}

}  // namespace

void CsRelief(const HeightWindow& in, const CsParams& params, std::uint8_t* rgba, std::ptrdiff_t outStride)
{
    const int radius = params.Radius;
    if (radius < 0 || in.Halo < CsHalo(params)) throw std::invalid_argument("CsRelief: the halo is narrower than the map needs");
    if (!(params.Sigma > 0.0) || !(params.HeightHigh > params.HeightLow) || !(params.SlopeHigh > params.SlopeLow) ||
        !(params.CurvatureHigh > params.CurvatureLow))
        throw std::invalid_argument("CsRelief: a Gaussian of no width or a layer's range of no extent");
    const double nan = std::numeric_limits<double>::quiet_NaN();

    std::vector<double> weights(static_cast<std::size_t>(2 * radius + 1));
    for (int k = -radius; k <= radius; ++k)
        weights[static_cast<std::size_t>(k + radius)] =
            std::exp(-static_cast<double>(k * k) / (2.0 * params.Sigma * params.Sigma));

    // The smoothed grid over the block and one ring around it, from the
    // Gaussian's two passes over the heights and, separately, over which
    // cells have one: their quotient weighs only the cells with a value. A
    // cell without one adds w x 0, which leaves each sum as it was, so the
    // passes run without a branch, column by column, tap by tap.
    const int columns = in.Columns + 2, rows = in.Rows + 2, passRows = rows + 2 * radius;
    const std::size_t width = static_cast<std::size_t>(columns);
    const std::size_t reach = width + 2 * static_cast<std::size_t>(radius);
    // The scratch stays with the thread from block to block: a block's
    // buffers are megabytes, which fresh allocations would fault in each time.
    thread_local std::vector<double> heights, has, sums, counts, smooth, sum, count;
    heights.resize(reach);
    has.resize(reach);
    // Where every cell of the window has a value, every count is the same
    // sum of the weights, taken once in the same order: the passes over the
    // counts are left out, to the same bits.
    bool allValid = true;
    for (int i = 0; i < passRows && allValid; ++i) {
        const float* row = in.At(i - 1 - radius, -1 - radius);
        for (std::size_t c = 0; c < reach; ++c) allValid = allValid && in.HasValue(row[c]);
    }
    sums.resize(static_cast<std::size_t>(passRows) * width);
    counts.resize(allValid ? 0 : sums.size());
    for (int i = 0; i < passRows; ++i) {
        const float* row = in.At(i - 1 - radius, -1 - radius);
        for (std::size_t c = 0; c < reach; ++c) {
            const bool value = in.HasValue(row[c]);
            heights[c] = value ? row[c] : 0.0;
            has[c] = value ? 1.0 : 0.0;
        }
        Convolve(weights, heights.data(), 1, width, sums.data() + static_cast<std::size_t>(i) * width);
        if (!allValid) Convolve(weights, has.data(), 1, width, counts.data() + static_cast<std::size_t>(i) * width);
    }
    // The count of a window full of values, as the passes would sum it.
    const std::vector<double> ones(weights.size(), 1.0);
    double rowWeights = 0.0, allWeights = 0.0;
    Convolve(weights, ones.data(), 1, 1, &rowWeights);
    const std::vector<double> rowOnes(weights.size(), rowWeights);
    Convolve(weights, rowOnes.data(), 1, 1, &allWeights);
    smooth.resize(static_cast<std::size_t>(rows) * width);
    sum.resize(width);
    count.resize(width);
    for (int i = 0; i < rows; ++i) {
        Convolve(weights, sums.data() + static_cast<std::size_t>(i) * width, width, width, sum.data());
        if (allValid)
            std::fill(count.begin(), count.end(), allWeights);
        else
            Convolve(weights, counts.data() + static_cast<std::size_t>(i) * width, width, width, count.data());
        const float* row = in.At(i - 1, -1);
        double* out = smooth.data() + static_cast<std::size_t>(i) * width;
        for (std::size_t c = 0; c < width; ++c) out[c] = in.HasValue(row[c]) ? sum[c] / count[c] : nan;
    }

    auto smoothValid = [](double v) { return v == v; };
    double z[9], g[9];
    for (int r = 0; r < in.Rows; ++r) {
        const RowSpacing& spacing = in.SpacingOf(r);
        // Divisors of p and q, and of r and t: cells, or metres.
        const double px = params.Metric ? 2.0 * spacing.X : 2.0, py = params.Metric ? 2.0 * spacing.Y : 2.0;
        const double cx = params.Metric ? spacing.X * spacing.X : 1.0;
        const double cy = params.Metric ? spacing.Y * spacing.Y : 1.0;
        std::uint8_t* out = rgba + r * outStride;
        const bool edgeRow = (in.Edges.North && r == 0) || (in.Edges.South && r == in.Rows - 1);
        const int first = in.Edges.West ? 1 : 0, last = in.Columns - (in.Edges.East ? 1 : 0);
        for (int c = 0; c < in.Columns; ++c, out += 4) {
            const double* centre = smooth.data() + static_cast<std::size_t>(r + 1) * width + static_cast<std::size_t>(c + 1);
            const float* cell = in.At(r, c);
            if (!in.HasValue(*cell)) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            if (edgeRow || c < first || c >= last) {
                detail::GatherNeighbourhood(in, r, c, z);
                detail::Gather(centre, columns, detail::EdgesOf(in, r, c), smoothValid, g);
            } else {
                // Inside the lattice only the four neighbours are read, each
                // by Gather's rule (one without a value takes the cell's own).
                const float h = *cell;
                auto height = [&](const float* n) { return in.HasValue(*n) ? static_cast<double>(*n) : static_cast<double>(h); };
                z[1] = height(cell - in.Stride);
                z[3] = height(cell - 1);
                z[5] = height(cell + 1);
                z[7] = height(cell + in.Stride);
                auto smoothed = [&](const double* n) { return *n == *n ? *n : *centre; };
                g[1] = smoothed(centre - columns);
                g[3] = smoothed(centre - 1);
                g[4] = *centre;
                g[5] = smoothed(centre + 1);
                g[7] = smoothed(centre + columns);
            }
            // In cells the divisors are 2 and 1: halving is exact as a
            // product, and a division takes several times its time.
            const bool metric = params.Metric;
            const double p = metric ? (z[7] - z[1]) / py : (z[7] - z[1]) * 0.5;
            const double q = metric ? (z[5] - z[3]) / px : (z[5] - z[3]) * 0.5;
            const double slope = Arctangent(std::sqrt(p * p + q * q));
            const double rr = metric ? ((g[1] + g[7]) / 2 - g[4]) / cy : (g[1] + g[7]) / 2 - g[4];
            const double tt = metric ? ((g[3] + g[5]) / 2 - g[4]) / cx : (g[3] + g[5]) / 2 - g[4];
            Blend(*cell, slope, -2 * (rr + tt), params, out);
        }
    }
}

}  // namespace korvale::raster
