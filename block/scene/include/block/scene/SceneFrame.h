// One frame for every block of the scene: the plane of JGD2011's plane
// rectangular system (GRS80, scale 0.9999) in the zone of the first block
// loaded, kept while any block is loaded. Each block keeps its own plane
// coordinates (its zone, its datum: what the listing, the exports and the
// pick report show); the scene places them in the frame by an affine map
// fitted to where the block's lattice lands there (through JGD2011, a sheet
// moved from the Tokyo datum by GSI's grid). The fit lands within a
// millimetre of PROJ's positions for a tile of a neighbouring zone, within
// 2 cm for a sheet (the grid's shift bends that much across it); a block a
// thousand kilometres from the frame's meridian lies within a metre of its
// place, the accuracy of the plane's series that far out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "block/BlockGeo.h"
#include "block/MeshStore.h"
#include "plot/Picking.h"

namespace korvale::block {

/// How a block's own plane coordinates (scene units) land in the frame:
/// x' = A x + B z + C, z' = D x + E z + F, heights unchanged.
struct Placement {
    bool Identity = true;
    double A = 1.0, B = 0.0, C = 0.0;
    double D = 0.0, E = 1.0, F = 0.0;
    /// The largest distance, scene units, between a fitted point and its
    /// true place in the frame, over the points the fit was made at.
    double FitError = 0.0;

    PlaneXZ Apply(double x, double z) const noexcept;
    /// The own plane coordinates of a frame position.
    PlaneXZ Unapply(double x, double z) const noexcept;
    /// As a matrix (y passes), for GL and the pick: the identity when Identity.
    korvale::plot::Mat4 Model() const noexcept;
    /// The box around the placed box.
    RowBox ApplyBox(const RowBox& box) const noexcept;
};

/// The placement of a block of rows x columns grid points on geo's lattice
/// in the frame of frameZone: least squares over 7 x 7 lattice points, from
/// their own plane coordinates to their JGD2011 ones in the frame's zone. The
/// identity for an unknown lattice, no frame, and a block on JGD2000,
/// JGD2011 or JGD2024 in the frame's own zone.
Placement PlacementOf(const BlockGeo& geo, int rows, int columns, int frameZone);

class SceneFrame {
public:
    /// Catches up with the store: without a zone, the frame takes that of the
    /// oldest block with a lattice (smallest serial); with no block left it
    /// has none again. A block is placed once, when first seen under its
    /// serial.
    void Update(const MeshStore& store);

    /// The frame's zone, 1..19; 0 while there is none (every block then
    /// drawn where its points lie).
    int Zone() const noexcept { return m_zone; }
    /// The placement of tab's block as of the latest Update.
    const Placement& Of(int tab) const noexcept;

    /// JGD2011 latitude and longitude of a frame position, and back.
    LatLon LatLonOf(double x, double z) const noexcept;
    PlaneXZ PlaneOf(const LatLon& position) const noexcept;

private:
    int m_zone = 0;
    std::array<std::uint64_t, MaxMeshTabs> m_serials{};
    std::array<Placement, MaxMeshTabs> m_placements{};
};

/// The box around everything the scene draws, as DrawnBounds gives it, each
/// block placed in the frame.
std::optional<RowBox> PlacedBounds(const MeshStore& store, const SceneFrame& frame);

/// The frame position of the center of tab's block (its own SceneCenter
/// placed): where the camera looks after its load.
PlaneXZ PlacedCenter(const MeshStore& store, const SceneFrame& frame, int tab);

}  // namespace korvale::block
