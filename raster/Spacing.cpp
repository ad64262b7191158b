/*
 * Supplies the ground size of a lattice cell, row by row, as functions a caller can keep.
 * Geographic cells narrow towards the poles, plane ones do not.
 */
#include <cmath>
#include <numbers>

#include "raster/Window.h"

namespace korvale::raster {

RowSpacing MetresPerDegree(double latitude, const geo::Ellipsoid& ellipsoid) noexcept
{
    constexpr double Radian = std::numbers::pi / 180.0;
    const double a = ellipsoid.SemiMajorAxis * 1000.0;  // the ellipsoid is in km
    const double phi = latitude * Radian;
    const double s = std::sin(phi);
    const double w2 = 1.0 - ellipsoid.E2 * s * s;
    const double w = std::sqrt(w2);
    // X follows the parallel (radius a cos(phi) / w), Y the meridian (a (1 - E2) / w^3); at the
    // equator w is 1.
    return {Radian * a * std::cos(phi) / w, Radian * a * (1.0 - ellipsoid.E2) / (w2 * w)};
}

SpacingOfRow GeographicSpacing(const dem::GeoTransform& geo, const geo::Ellipsoid& ellipsoid)
{
    return [geo, ellipsoid](int row) {
        // The half step takes the row's centre: row 0 lies RowStep / 2 south of North.
        const double latitude = geo.North - (static_cast<double>(row) + 0.5) * geo.RowStep;
        const RowSpacing perDegree = MetresPerDegree(latitude, ellipsoid);
        return RowSpacing{perDegree.X * geo.ColumnStep, perDegree.Y * geo.RowStep};
    };
}

SpacingOfRow PlaneSpacing(double x, double y)
{
    return [x, y](int) { return RowSpacing{x, y}; };
}

}  // namespace korvale::raster
