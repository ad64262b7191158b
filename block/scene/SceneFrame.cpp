/*
 * Fits each tab's mesh into one shared horizontal plane, so that blocks surveyed in different
 * zones or datums can be drawn together. SceneFrame::Update picks the zone of that plane from the
 * store and keeps one Placement per tab, an affine map from the block's own plane that leaves
 * heights alone. The lookups, bounds and centres below read what the last Update left, so it has
 * to run after the store changes and before they are used.
 */
#include "block/scene/SceneFrame.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "block/MeshScene.h"

namespace korvale::block {

namespace {

// Lattice points a fit is made at, along each side.
constexpr int FitPoints = 7;

// The frame is a JGD2011 plane, so a Tokyo datum block needs a fit even when its zone number
// matches.
bool OwnZoneIsTheFrame(const BlockGeo& geo, int frameZone)
{
    return geo.Datum != dem::DemDatum::Tokyo && geo.Zone == frameZone;
}

// Solves the 3 x 3 system m v = b (Cramer's rule); false when singular.
bool Solve3(const double m[3][3], const double b[3], double v[3])
{
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    // Written as a negated comparison so that a NaN determinant is refused along with zero.
    if (!(std::abs(d) > 0.0) || !std::isfinite(d)) return false;
    for (int k = 0; k < 3; ++k) {
        double a[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) a[r][c] = c == k ? b[r] : m[r][c];
        v[k] = det(a) / d;
    }
    return true;
}

}  // namespace

PlaneXZ Placement::Apply(double x, double z) const noexcept
{
    if (Identity) return {x, z};
    return {A * x + B * z + C, D * x + E * z + F};
}

// Takes the shift C, F off first, then applies the inverse of the 2 x 2 part; that part must have
// a nonzero determinant.
PlaneXZ Placement::Unapply(double x, double z) const noexcept
{
    if (Identity) return {x, z};
    const double det = A * E - B * D;
    const double u = x - C, w = z - F;
    return {(E * u - B * w) / det, (A * w - D * u) / det};
}

korvale::plot::Mat4 Placement::Model() const noexcept
{
    korvale::plot::Mat4 m = korvale::plot::IdentityMatrix();
    if (Identity) return m;
    // Column-major: element (row r, column c) at c * 4 + r.
    m[0] = A;
    // Column 2, row 0 is 2 * 4 + 0 = 8: what z adds to x. Row and column 1 stay those of the
    // identity, so heights pass through.
    m[8] = B;
    m[12] = C;
    m[2] = D;
    m[10] = E;
    m[14] = F;
    return m;
}

// A turned box reaches its extremes at its corners, but which corner gives which extreme depends
// on the turn, so all four are placed.
RowBox Placement::ApplyBox(const RowBox& box) const noexcept
{
    if (Identity || box.IsEmpty()) return box;
    RowBox placed = RowBox::Empty();
    for (const float x : {box.Min.x, box.Max.x})
        for (const float z : {box.Min.z, box.Max.z}) {
            const PlaneXZ p = Apply(x, z);
            // Rounded outward, so that the float box holds the placed one.
            const float lowX = std::nextafter(static_cast<float>(p.X), -INFINITY);
            const float highX = std::nextafter(static_cast<float>(p.X), INFINITY);
            const float lowZ = std::nextafter(static_cast<float>(p.Z), -INFINITY);
            const float highZ = std::nextafter(static_cast<float>(p.Z), INFINITY);
            placed.Add(RowBox{{lowX, box.Min.y, lowZ}, {highX, box.Max.y, highZ}});
        }
    return placed;
}

// Least squares over a lattice of grid positions, each converted to both planes. The identity
// comes back whenever no fit is needed or possible.
Placement PlacementOf(const BlockGeo& geo, int rows, int columns, int frameZone)
{
    Placement placement;
    if (!geo.Known || frameZone < 1 || rows < 1 || columns < 1 || OwnZoneIsTheFrame(geo, frameZone)) return placement;
    struct Pair {
        PlaneXZ Own, Framed;
    };
    std::vector<Pair> pairs;
    for (int i = 0; i < FitPoints; ++i)
        for (int j = 0; j < FitPoints; ++j) {
            // Both edges are sampled: 301 rows give 0, 50, 100 and so on up to 300.
            const double row = (rows - 1) * static_cast<double>(i) / (FitPoints - 1);
            const double column = (columns - 1) * static_cast<double>(j) / (FitPoints - 1);
            const Pair p{OwnPlaneOf(geo, geo.OwnAt(row, column)), Jgd2011PlaneOf(geo.Jgd2011At(row, column), frameZone)};
            // A single non-finite pair would spoil the means and every sum below.
            if (std::isfinite(p.Own.X) && std::isfinite(p.Own.Z) && std::isfinite(p.Framed.X) && std::isfinite(p.Framed.Z))
                pairs.push_back(p);
        }
    if (pairs.size() < 3) return placement;
    // About the mean, so that the normal equations stay well conditioned.
    double mx = 0, mz = 0, fx = 0, fz = 0;
    for (const Pair& p : pairs) {
        mx += p.Own.X;
        mz += p.Own.Z;
        fx += p.Framed.X;
        fz += p.Framed.Z;
    }
    const double n = static_cast<double>(pairs.size());
    mx /= n;
    mz /= n;
    fx /= n;
    fz /= n;
    double m[3][3] = {}, bx[3] = {}, bz[3] = {};
    for (const Pair& p : pairs) {
        const double v[3] = {p.Own.X - mx, p.Own.Z - mz, 1.0};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) m[r][c] += v[r] * v[c];
            bx[r] += v[r] * (p.Framed.X - fx);
            bz[r] += v[r] * (p.Framed.Z - fz);
        }
    }
    double ax[3], az[3];
    if (!Solve3(m, bx, ax) || !Solve3(m, bz, az)) return placement;
    // Cleared before the error loop, since Apply returns its input unchanged while this is set.
    placement.Identity = false;
    placement.A = ax[0];
    placement.B = ax[1];
    // Undoes the centring: with means 100 (own) and 250 (framed), slope 1 and the rest 0, C is
    // 150, and 100 maps to 250.
    placement.C = fx + ax[2] - ax[0] * mx - ax[1] * mz;
    placement.D = az[0];
    placement.E = az[1];
    placement.F = fz + az[2] - az[0] * mx - az[1] * mz;
    for (const Pair& p : pairs) {
        const PlaneXZ fitted = placement.Apply(p.Own.X, p.Own.Z);
        // The largest miss over the samples, not an average.
        placement.FitError = std::max(placement.FitError, std::hypot(fitted.X - p.Framed.X, fitted.Z - p.Framed.Z));
    }
    return placement;
}

void SceneFrame::Update(const MeshStore& store)
{
    int oldest = -1;
    bool any = false;
    for (int tab = 0; tab < MaxMeshTabs; ++tab) {
        if (store.Serials[tab] == 0) continue;
        any = true;
        // The lowest nonzero serial among blocks with a known position decides the zone.
        if (store.Geos[tab].Known && (oldest < 0 || store.Serials[tab] < store.Serials[oldest])) oldest = tab;
    }
    if (!any) {
        m_zone = 0;
        m_serials.fill(0);
        m_placements.fill(Placement{});
        return;
    }
    // Once chosen, the zone stays until every tab is empty, even if its block goes. While it is 0,
    // PlacementOf gives the identity.
    if (m_zone == 0 && oldest >= 0) {
        m_zone = store.Geos[oldest].Zone;
        m_serials.fill(0);  // placed again in the new frame
    }
    for (int tab = 0; tab < MaxMeshTabs; ++tab) {
        const auto t = static_cast<std::size_t>(tab);
        // The serial alone tells a changed tab, so new data under an old serial keeps its old
        // placement.
        if (m_serials[t] == store.Serials[t]) continue;
        m_serials[t] = store.Serials[t];
        m_placements[t] = store.Serials[t] == 0
                              ? Placement{}
                              : PlacementOf(store.Geos[t], store.GridRows[t], store.GridColumns[t], m_zone);
    }
}

const Placement& SceneFrame::Of(int tab) const noexcept
{
    static const Placement identity;
    return tab >= 0 && tab < MaxMeshTabs ? m_placements[static_cast<std::size_t>(tab)] : identity;
}

LatLon SceneFrame::LatLonOf(double x, double z) const noexcept
{
    // PlaneOf has the same fallback zone, so the two agree before a zone is chosen.
    return Jgd2011OfPlane({x, z}, m_zone > 0 ? m_zone : 9);
}

PlaneXZ SceneFrame::PlaneOf(const LatLon& position) const noexcept
{
    return Jgd2011PlaneOf(position, m_zone > 0 ? m_zone : 9);
}

std::optional<RowBox> PlacedBounds(const MeshStore& store, const SceneFrame& frame)
{
    return DrawnBounds(store, [&frame](int tab, const RowBox& box) { return frame.Of(tab).ApplyBox(box); });
}

PlaneXZ PlacedCenter(const MeshStore& store, const SceneFrame& frame, int tab)
{
    if (tab < 0 || tab >= MaxMeshTabs) return {};
    const SceneCenter& c = store.Centers[static_cast<std::size_t>(tab)];
    // Stored centres are in the block's own plane, hence the placement.
    return frame.Of(tab).Apply(c.X, c.Z);
}

}  // namespace korvale::block
