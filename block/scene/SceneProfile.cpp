#include "block/scene/SceneProfile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "block/scene/SceneHeights.h"
#include "geo/GeoConv.h"
#include "plot/Camera.h"

namespace korvale::block {

namespace {

using plot::MetresPerSceneUnit;
constexpr double DegreeRadians = 3.14159265358979323846 / 180.0;

// The transverse Mercator's scale at a frame position: k0 (1 + y^2 / 2R^2 +
// y^4 / 24R^4), y the distance from the central meridian on the ground and R
// the ellipsoid's mean radius of curvature at the latitude.
double ScaleAt(const PlaneXZ& p, double latitude)
{
    const geo::Ellipsoid& e = geo::Grs80();
    const double phi = latitude * DegreeRadians;
    const double w = 1.0 - e.E2 * std::sin(phi) * std::sin(phi);
    const double a = e.SemiMajorAxis * 1000.0;
    const double m = a * (1.0 - e.E2) / (w * std::sqrt(w)), n = a / std::sqrt(w);
    const double y = p.X * MetresPerSceneUnit / geo::PlaneScale;
    const double q = y * y / (m * n);
    return geo::PlaneScale * (1.0 + q / 2.0 + q * q / 24.0);
}

double ScaleAt(const SceneFrame& frame, const PlaneXZ& p) { return ScaleAt(p, frame.LatLonOf(p.X, p.Z).Latitude); }

}  // namespace

double GroundDistance(const SceneFrame& frame, const PlaneXZ& a, const PlaneXZ& b)
{
    const double plane = std::hypot(b.X - a.X, b.Z - a.Z) * MetresPerSceneUnit;
    if (plane == 0.0) return 0.0;
    const PlaneXZ middle{(a.X + b.X) * 0.5, (a.Z + b.Z) * 0.5};
    // Simpson's rule on 1/k along the line.
    const double inverse = (1.0 / ScaleAt(frame, a) + 4.0 / ScaleAt(frame, middle) + 1.0 / ScaleAt(frame, b)) / 6.0;
    return plane * inverse;
}

korvale::plot::Profile ProfileBetween(const MeshStore& store, const SceneFrame& frame, const PlaneXZ& a,
                                      const PlaneXZ& b)
{
    korvale::plot::Profile profile;
    profile.Length = GroundDistance(frame, a, b);
    const LatLon start = frame.LatLonOf(a.X, a.Z), end = frame.LatLonOf(b.X, b.Z);
    GeoBox line{std::min(start.Latitude, end.Latitude), std::min(start.Longitude, end.Longitude),
                std::max(start.Latitude, end.Latitude), std::max(start.Longitude, end.Longitude)};
    // The finest cell of the blocks the line's box meets, metres (a degree of
    // latitude is about 111 km).
    double finest = std::numeric_limits<double>::infinity();
    std::vector<int> crossed;
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    for (int tab = 0; tab <= last; ++tab) {
        const BlockGeo& geo = store.Geos[static_cast<std::size_t>(tab)];
        if (!geo.Known || !line.Meets(AreaOfBlock(store, tab))) continue;
        crossed.push_back(tab);
        finest = std::min(finest, std::abs(geo.LatitudeStep) * 111000.0);
    }
    int steps = 1;
    if (std::isfinite(finest) && finest > 0.0)
        steps = static_cast<int>(std::clamp(std::ceil(profile.Length / (finest / 2.0)), 1.0,
                                            static_cast<double>(MaxProfileSamples - 1)));
    profile.Samples.reserve(static_cast<std::size_t>(steps) + 1);
    // The ground along the line: the plane's steps less the scale, summed by
    // the trapezoid rule and brought to the whole length's.
    const double planeStep = std::hypot(b.X - a.X, b.Z - a.Z) * MetresPerSceneUnit / steps;
    double along = 0.0, lastInverse = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        const PlaneXZ p{a.X + (b.X - a.X) * f, a.Z + (b.Z - a.Z) * f};
        korvale::plot::ProfileSample s;
        const LatLon at = frame.LatLonOf(p.X, p.Z);
        const double inverse = 1.0 / ScaleAt(p, at.Latitude);
        if (i > 0) along += planeStep * (inverse + lastInverse) / 2.0;
        lastInverse = inverse;
        s.Distance = along;
        s.Latitude = at.Latitude;
        s.Longitude = at.Longitude;
        const auto height = SceneHeightAt(store, at, crossed);
        s.Height = height ? height->second : std::numeric_limits<double>::quiet_NaN();
        s.Scene = {p.X, height ? height->second / MetresPerSceneUnit : 0.0, p.Z};
        profile.Samples.push_back(s);
    }
    if (along > 0.0)
        for (korvale::plot::ProfileSample& s : profile.Samples) s.Distance *= profile.Length / along;
    korvale::plot::SumClimbs(profile);
    return profile;
}

}  // namespace korvale::block
