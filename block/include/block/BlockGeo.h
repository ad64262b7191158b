// Where a block lies on the earth, beside the plane coordinates of its zone
// that its points carry: the lattice of its grid in its own datum's
// latitudes and longitudes, and for a sheet on the Tokyo datum the shift to
// JGD2011 that GSI's grid gives, sampled at that grid's own nodes so that
// interpolating between them is the grid's own interpolation. The scene
// places every block in one frame from it; the listing, the exports and the
// pick report never read it.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "dem/DemGrid.h"

namespace korvale::block {

/// Moves n longitudes and latitudes (degrees) of `datum` to JGD2011's, in
/// place, as the GIS module's datum transformation does; false, moving
/// nothing, when it cannot (no GIS module). Any thread.
using DatumShift = std::function<bool(dem::DemDatum datum, std::size_t n, double* longitudes, double* latitudes)>;

/// The nodes of GSI's Tokyo-to-JGD grid (TKY2JGD): every 30" of latitude and
/// 45" of longitude, at the centres of the third-level meshes (15" and 22.5"
/// off their corners), degrees.
inline constexpr double ShiftNodeLatitudeStep = 30.0 / 3600.0;
inline constexpr double ShiftNodeLongitudeStep = 45.0 / 3600.0;
inline constexpr double ShiftNodeLatitudeOffset = 15.0 / 3600.0;
inline constexpr double ShiftNodeLongitudeOffset = 22.5 / 3600.0;

/// A latitude and longitude, degrees.
struct LatLon {
    double Latitude = 0.0;
    double Longitude = 0.0;
};

struct BlockGeo {
    /// False for a block built without a lattice (by hand, in tests): it is
    /// drawn where its points lie.
    bool Known = false;
    dem::DemDatum Datum = dem::DemDatum::Jgd2011;
    /// The zone of the block's plane coordinates (1..19): Bessel with scale 1
    /// on the Tokyo datum, GRS80 with 0.9999 on the others.
    int Zone = 0;
    /// Grid row r (0 the southernmost) at SouthLatitude + r LatitudeStep,
    /// column c (0 the westernmost) at WestLongitude + c LongitudeStep: the
    /// latitudes and longitudes its points were projected from.
    double SouthLatitude = 0.0, LatitudeStep = 0.0;
    double WestLongitude = 0.0, LongitudeStep = 0.0;

    /// Tokyo datum only: JGD2011 less Tokyo, degrees, at ShiftRows x
    /// ShiftColumns nodes of the TKY2JGD grid from the south-west node
    /// (ShiftSouth, ShiftWest), rows from the south; the nodes reach one
    /// beyond the block on every side. Empty where the shift is not known
    /// (no GIS module): the block is then placed on its Tokyo coordinates.
    double ShiftSouth = 0.0, ShiftWest = 0.0;
    int ShiftRows = 0, ShiftColumns = 0;
    std::vector<double> ShiftLatitudes, ShiftLongitudes;

    /// The latitude and longitude of a grid position (fractional rows and
    /// columns allowed), in the block's own datum.
    LatLon OwnAt(double row, double column) const noexcept;
    /// The same in JGD2011: the own datum's for JGD2000, JGD2011 and JGD2024
    /// (taken as JGD2011's, as the web grid takes them), moved by the shift
    /// for Tokyo (bilinear between its nodes; unmoved where it is not known).
    LatLon Jgd2011At(double row, double column) const noexcept;
    /// JGD2011 less the own datum at a grid position, degrees.
    LatLon ShiftAt(double row, double column) const noexcept;
    /// The same at a latitude and longitude of the own datum.
    LatLon ShiftOf(const LatLon& own) const noexcept;
    /// The grid position (fractional row and column) of a JGD2011 latitude
    /// and longitude: Jgd2011At inverted.
    std::pair<double, double> GridOf(const LatLon& jgd2011) const noexcept;
    /// Whether the block lies where JGD2011 puts it: true but for a Tokyo
    /// block without its shift.
    bool Placed() const noexcept;
};

/// The geo of a block on a Tokyo lattice: the nodes of the shift around rows
/// x columns grid positions from (southLatitude, westLongitude), moved by
/// shift. Without a shift, or where it fails, the nodes stay empty.
void AddTokyoShift(BlockGeo& geo, int rows, int columns, const DatumShift& shift);

/// The plane coordinates of a latitude and longitude in the block's own
/// zone and datum, scene units (x = easting km x 100, z = northing km x
/// (-100)), as its points are projected.
struct PlaneXZ {
    double X = 0.0;
    double Z = 0.0;
};
PlaneXZ OwnPlaneOf(const BlockGeo& geo, const LatLon& own) noexcept;

/// The plane coordinates of a JGD2011 latitude and longitude in a zone of
/// JGD2011's plane rectangular system (GRS80, 0.9999), scene units.
PlaneXZ Jgd2011PlaneOf(const LatLon& jgd2011, int zone) noexcept;

/// The JGD2011 latitude and longitude of scene units of a zone of JGD2011's
/// plane rectangular system: Jgd2011PlaneOf inverted (Newton's method on the
/// forward series, to well below a millimetre within a zone's area).
LatLon Jgd2011OfPlane(const PlaneXZ& plane, int zone) noexcept;

}  // namespace korvale::block
