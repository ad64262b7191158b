// The CS map's arctangent against the C library's, which glibc rounds
// correctly: within one unit in the last place everywhere, across the
// bounds where the argument's reduction changes, and at the ends.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "raster/Arctangent.h"

namespace korvale::raster {
namespace {

// How many doubles lie between a and b (both finite, of one sign).
double UlpsApart(double a, double b)
{
    return std::fabs(a - b) / (std::nextafter(std::fabs(b), std::numeric_limits<double>::infinity()) - std::fabs(b));
}

TEST(Arctangent, WithinAUnitInTheLastPlaceOfLibms)
{
    std::vector<double> xs = {0.0, 5e-324, 1e-300, 1e-8, 0.5, 1.0, 14.1014199, 1e8, 1e300,
                              std::numeric_limits<double>::max()};
    // Across the reductions' bounds, a few doubles either side.
    for (double bound : {0.66, 2.41421356237309504880}) {
        double x = bound;
        for (int i = 0; i < 4; ++i) x = std::nextafter(x, 0.0);
        for (int i = 0; i < 8; ++i, x = std::nextafter(x, std::numeric_limits<double>::infinity())) xs.push_back(x);
    }
    // Slopes as a map meets them: gradients from a millimetre to a kilometre a cell.
    for (double x = 1e-3; x < 1e3; x *= 1.0009765625) xs.push_back(x);
    double worst = 0.0;
    for (const double x : xs) {
        const double ours = Arctangent(x), theirs = std::atan(x);
        if (theirs == 0.0) {
            EXPECT_EQ(ours, 0.0) << x;
            continue;
        }
        worst = std::max(worst, UlpsApart(ours, theirs));
        ASSERT_LE(UlpsApart(ours, theirs), 1.0) << x << ": " << ours << " against " << theirs;
    }
    EXPECT_GT(worst, 0.0);  // its own arithmetic, not libm's
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Arctangent(infinity), std::atan(infinity));
    EXPECT_TRUE(std::isnan(Arctangent(std::numeric_limits<double>::quiet_NaN())));
}

}  // namespace
}  // namespace korvale::raster
