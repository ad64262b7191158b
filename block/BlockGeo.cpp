/*
 * Turns a block's rows and columns into latitudes and longitudes and into the scene's plane, and
 * back. Positions start on the block's own datum, and a Tokyo block then needs a shift to reach
 * JGD2011. AddTokyoShift takes that shift once from the function it is given, at nodes around the
 * block, and later lookups only blend those nodes. So it has to run after the block's datum,
 * corner and steps are set and before a JGD2011 position is asked for; until then a Tokyo block's
 * shift is zero and Placed returns false.
 */
#include "block/BlockGeo.h"

#include <algorithm>
#include <cmath>

#include "geo/GeoConv.h"

namespace korvale::block {

namespace {

bool IsTokyo(dem::DemDatum datum) { return datum == dem::DemDatum::Tokyo; }

// One scene unit is 10 m and north is negative Z: 2 km north and 3 km east become X 300, Z -200.
PlaneXZ SceneOf(double northingKm, double eastingKm) { return {eastingKm * 100.0, -northingKm * 100.0}; }

}  // namespace

LatLon BlockGeo::OwnAt(double row, double column) const noexcept
{
    return {SouthLatitude + row * LatitudeStep, WestLongitude + column * LongitudeStep};
}

LatLon BlockGeo::ShiftAt(double row, double column) const noexcept { return ShiftOf(OwnAt(row, column)); }

std::pair<double, double> BlockGeo::GridOf(const LatLon& jgd2011) const noexcept
{
    // The shift changes by millimetres over its own size: two rounds reach
    // the own datum's position to well below a millimetre.
    LatLon own = jgd2011;
    // The shift is looked up by own position, which is the one sought, so the first round uses the
    // JGD2011 position in its place and each later round the last estimate.
    for (int round = 0; round < 3; ++round) {
        const LatLon shift = ShiftOf(own);
        own = {jgd2011.Latitude - shift.Latitude, jgd2011.Longitude - shift.Longitude};
    }
    return {(own.Latitude - SouthLatitude) / LatitudeStep, (own.Longitude - WestLongitude) / LongitudeStep};
}

LatLon BlockGeo::ShiftOf(const LatLon& own) const noexcept
{
    // Blending needs two nodes each way. A Tokyo block without them gets a zero shift, the same
    // answer as a block that needs none.
    if (!IsTokyo(Datum) || ShiftRows < 2 || ShiftColumns < 2) return {};
    // Bilinear between the four nodes around the point, as PROJ interpolates
    // the grid; outside the nodes the nearest edge's values hold.
    const double fr = std::clamp((own.Latitude - ShiftSouth) / ShiftNodeLatitudeStep, 0.0, ShiftRows - 1.0);
    const double fc = std::clamp((own.Longitude - ShiftWest) / ShiftNodeLongitudeStep, 0.0, ShiftColumns - 1.0);
    // On the last node the cell is held one back so that its upper neighbour exists: with 5 rows,
    // fr = 4 gives r0 = 3 and tr = 1.
    const int r0 = std::min(static_cast<int>(fr), ShiftRows - 2);
    const int c0 = std::min(static_cast<int>(fc), ShiftColumns - 2);
    const double tr = fr - r0, tc = fc - c0;
    const auto at = [&](const std::vector<double>& v, int r, int c) {
        return v[static_cast<std::size_t>(r) * static_cast<std::size_t>(ShiftColumns) + static_cast<std::size_t>(c)];
    };
    const auto blend = [&](const std::vector<double>& v) {
        return (at(v, r0, c0) * (1 - tc) + at(v, r0, c0 + 1) * tc) * (1 - tr) +
               (at(v, r0 + 1, c0) * (1 - tc) + at(v, r0 + 1, c0 + 1) * tc) * tr;
    };
    return {blend(ShiftLatitudes), blend(ShiftLongitudes)};
}

LatLon BlockGeo::Jgd2011At(double row, double column) const noexcept
{
    const LatLon own = OwnAt(row, column);
    const LatLon shift = ShiftAt(row, column);
    return {own.Latitude + shift.Latitude, own.Longitude + shift.Longitude};
}

bool BlockGeo::Placed() const noexcept { return !IsTokyo(Datum) || !ShiftLatitudes.empty(); }

void AddTokyoShift(BlockGeo& geo, int rows, int columns, const DatumShift& shift)
{
    // Clearing first means that an early return below leaves the block with no shift rather than
    // an old one.
    geo.ShiftRows = geo.ShiftColumns = 0;
    geo.ShiftLatitudes.clear();
    geo.ShiftLongitudes.clear();
    if (!shift || rows < 1 || columns < 1) return;
    // Rows and columns map linearly, so two opposite corners bound the block; the min and max
    // below allow for negative steps.
    const LatLon south = geo.OwnAt(0, 0);
    const LatLon north = geo.OwnAt(rows - 1, columns - 1);
    if (!std::isfinite(south.Latitude) || !std::isfinite(south.Longitude) || !std::isfinite(north.Latitude) ||
        !std::isfinite(north.Longitude))
        return;
    // The nodes around the block, one more on every side.
    const auto first = [](double v, double offset, double step) { return std::floor((v - offset) / step) - 1.0; };
    // With edges 2.3 and 5.6 steps from the offset, the nodes run from 1 to 7.
    const auto last = [](double v, double offset, double step) { return std::ceil((v - offset) / step) + 1.0; };
    const double r0 = first(std::min(south.Latitude, north.Latitude), ShiftNodeLatitudeOffset, ShiftNodeLatitudeStep);
    const double r1 = last(std::max(south.Latitude, north.Latitude), ShiftNodeLatitudeOffset, ShiftNodeLatitudeStep);
    const double c0 = first(std::min(south.Longitude, north.Longitude), ShiftNodeLongitudeOffset, ShiftNodeLongitudeStep);
    const double c1 = last(std::max(south.Longitude, north.Longitude), ShiftNodeLongitudeOffset, ShiftNodeLongitudeStep);
    // A sheet spans a few dozen nodes; nothing real spans thousands.
    if (!(r1 - r0 < 4096 && c1 - c0 < 4096)) return;
    const int nodeRows = static_cast<int>(r1 - r0) + 1, nodeColumns = static_cast<int>(c1 - c0) + 1;
    const double southNode = ShiftNodeLatitudeOffset + r0 * ShiftNodeLatitudeStep;
    const double westNode = ShiftNodeLongitudeOffset + c0 * ShiftNodeLongitudeStep;
    const std::size_t n = static_cast<std::size_t>(nodeRows) * static_cast<std::size_t>(nodeColumns);
    std::vector<double> lat(n), lon(n);
    for (int r = 0; r < nodeRows; ++r)
        for (int c = 0; c < nodeColumns; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(nodeColumns) + static_cast<std::size_t>(c);
            lat[i] = southNode + r * ShiftNodeLatitudeStep;
            lon[i] = westNode + c * ShiftNodeLongitudeStep;
        }
    // The shift function overwrites its arguments, longitudes before latitudes, so the nodes' own
    // positions are kept apart to subtract.
    std::vector<double> movedLat = lat, movedLon = lon;
    if (!shift(geo.Datum, n, movedLon.data(), movedLat.data())) return;
    for (std::size_t i = 0; i < n; ++i) {
        // One node without a finite result drops the whole grid; geo is filled only after this
        // loop.
        if (!std::isfinite(movedLat[i]) || !std::isfinite(movedLon[i])) return;
        movedLat[i] -= lat[i];
        movedLon[i] -= lon[i];
    }
    geo.ShiftSouth = southNode;
    geo.ShiftWest = westNode;
    geo.ShiftRows = nodeRows;
    geo.ShiftColumns = nodeColumns;
    geo.ShiftLatitudes = std::move(movedLat);
    geo.ShiftLongitudes = std::move(movedLon);
}

PlaneXZ OwnPlaneOf(const BlockGeo& geo, const LatLon& own) noexcept
{
    double x = 0.0, y = 0.0;
    // Tokyo blocks take the projection's default ellipsoid and scale, the others GRS80. Either way
    // x comes back as the northing and y as the easting.
    if (IsTokyo(geo.Datum))
        geo::LatLonToPlane(own.Latitude, own.Longitude, x, y, geo.Zone);
    else
        geo::LatLonToPlane(own.Latitude, own.Longitude, x, y, geo.Zone, geo::Grs80(), geo::PlaneScale);
    return SceneOf(x, y);
}

PlaneXZ Jgd2011PlaneOf(const LatLon& jgd2011, int zone) noexcept
{
    double x = 0.0, y = 0.0;
    geo::LatLonToPlane(jgd2011.Latitude, jgd2011.Longitude, x, y, zone, geo::Grs80(), geo::PlaneScale);
    return SceneOf(x, y);
}

LatLon Jgd2011OfPlane(const PlaneXZ& plane, int zone) noexcept
{
    const geo::ZoneRow origin = geo::ZoneOrigin(zone);
    const double northing = -plane.Z / 100.0, easting = plane.X / 100.0;
    // From a sphere's guess, Newton's steps on the series with its Jacobian
    // taken by differences: four steps reach a micrometre.
    constexpr double KmPerDegree = 111.0;
    LatLon p{origin.OriginLatitude + northing / KmPerDegree, 0.0};
    // A degree of longitude shrinks with the cosine of the latitude, so the latitude's guess has
    // to come first.
    p.Longitude = origin.OriginLongitude + easting / (KmPerDegree * std::cos(p.Latitude * 3.14159265358979323846 / 180.0));
    constexpr double Delta = 1e-6;
    for (int step = 0; step < 8; ++step) {
        const auto at = [&](double lat, double lon) {
            return geo::GaussKrugerForward(lon, lat, zone, geo::Grs80(), geo::PlaneScale);
        };
        const geo::PlanePair here = at(p.Latitude, p.Longitude);
        const geo::PlanePair dLat = at(p.Latitude + Delta, p.Longitude);
        const geo::PlanePair dLon = at(p.Latitude, p.Longitude + Delta);
        const double a = (dLat.Northing - here.Northing) / Delta, b = (dLon.Northing - here.Northing) / Delta;
        const double c = (dLat.Easting - here.Easting) / Delta, d = (dLon.Easting - here.Easting) / Delta;
        const double rn = northing - here.Northing, re = easting - here.Easting;
        const double det = a * d - b * c;
        // A zero or non-finite determinant ends the search before the division and keeps the last
        // estimate.
        if (!(std::abs(det) > 0.0) || !std::isfinite(det)) break;
        // Solves a * moveLat + b * moveLon = rn together with c * moveLat + d * moveLon = re.
        const double moveLat = (d * rn - b * re) / det, moveLon = (a * re - c * rn) / det;
        p.Latitude += moveLat;
        p.Longitude += moveLon;
        // 1e-12 degree is about a tenth of a micrometre on the ground.
        if (std::abs(moveLat) < 1e-12 && std::abs(moveLon) < 1e-12) break;
    }
    return p;
}

}  // namespace korvale::block
