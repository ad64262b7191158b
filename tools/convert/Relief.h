// The converter's relief maps (--relief KIND): hillshade, multidirectional
// hillshade, slope, CS立体図 and openness of each input (NAME.tif) or of one
// mosaic (--merge), made in strips by raster's kernels and written by the
// GIS module. An input's map is computed with its neighbours' cells around
// it (the inputs on one lattice are one mosaic for the kernels), so the maps
// of neighbouring inputs meet without a seam. With --crs the heights are
// warped first and the map is made on the warped grid.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Convert.h"
#include "raster/ReliefMap.h"
#include "terrain/TerrainTiles.h"

namespace korvale::convert {

/// An option of relief maps on the command line.
struct ReliefOption {
    const char* Name;
    /// What its value is ("a kind"), null for an option without one.
    const char* What;
};

/// The relief option that arg names ("--radius" or "--radius=12"), or null.
const ReliefOption* FindReliefOption(std::string_view arg) noexcept;

/// The relief options of a command line.
struct ReliefRequest {
    std::optional<raster::ReliefKind> Kind;
    raster::ReliefSettings Settings;
    /// The options given besides --relief, by name.
    std::vector<std::string> Given;
};

/// Takes option's value into request; the usage error when the value is
/// none the option takes, else empty.
std::string SetReliefOption(const ReliefOption& option, const std::string& value, ReliefRequest& request);

/// The usage error of the relief options, empty when there is none: an
/// option of a map without --relief or of another kind of map, --relief
/// without an output that takes it (mapOutput: --tif, --cog, --merge or
/// --tiles).
std::string ReliefUsageError(const ReliefRequest& request, bool mapOutput);

/// A lattice of heights that maps are made of.
struct HeightLattice {
    int Columns = 0;
    int Rows = 0;
    raster::WindowSource Cells;
    raster::SpacingOfRow Spacing;
};

/// Writes the map of `region` (rows and columns of the lattice) to target as
/// options say: the block pipeline over the region on `workers` threads, its
/// blocks gathered into the file's strips, each handed to the GIS module as
/// it completes. geo and crs say where the region lies.
gis::Outcome WriteMapOfRegion(gis::GisModule& gis, const HeightLattice& lattice, const raster::BlockRect& region,
                              const raster::ReliefSettings& settings, const dem::GeoTransform& geo, std::string crs,
                              const gis::WriteOptions& options, const std::string& target);

/// The lattice of a raster the GIS module reads: read in bands of rows
/// across its width, each band once on `threads` threads and kept while the
/// blocks next to it need it; the cells' spacing from its CRS (metres per
/// unit, or per degree at each row's latitude).
HeightLattice LatticeOfRaster(const gis::DemRaster& raster, int threads);

/// The inputs of a run whose maps are made one per input: every sheet and
/// XML tile on its lattice with its neighbours, read on demand and kept in a
/// cache of fixed size, so a map's halo comes from the inputs around it.
class ReliefInputs {
public:
    /// inputs must outlive this; a sheet is read once here for its lattice.
    /// threads: the run's; an input's map takes its share of them.
    ReliefInputs(const std::vector<Input>& inputs, dem::SeaHeights sea, int threads);

    /// Writes input's map to target (a GeoTIFF or COG as settings say; with
    /// settings.Crs its grid warped first, alone).
    gis::Outcome Write(const Input& input, Worker& worker, const Settings& settings, const std::string& target) const;

private:
    struct Place {
        std::size_t Layer = 0;
        std::size_t Member = 0;
        std::size_t Grid = 0;
        std::string Error;  // its lattice could not be read
    };
    std::vector<terrain::GridInput> m_grids;  // the lattice of each grid (not its cells)
    std::vector<terrain::TerrainLayer> m_layers;
    std::map<const Input*, Place> m_places;
    std::shared_ptr<terrain::GridFailures> m_failures;
    int m_workers = 1;
};

/// The relief map of the mosaic of the sheets (in input order, with their
/// layouts) to settings.Merge on `threads` threads: one lattice of one
/// product and datum, as a heights mosaic takes. A sheet that cannot be read
/// is left out, named in the errors.
ConvertResult WriteReliefMosaicOf(gis::GisModule& gis, const std::vector<const Input*>& sheets,
                                  std::vector<gis::MosaicSheet> layouts, const Settings& settings,
                                  const base::InputSet& inputs, int threads);

}  // namespace korvale::convert
