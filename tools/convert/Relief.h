// The converter's relief maps (--relief KIND): hillshade, multidirectional
// hillshade, slope, CS立体図 and openness of each input (NAME.tif) or of one
// mosaic (--merge), made in blocks by raster's kernels and written as they
// come (MapFiles.h). An input's map is computed with its neighbours' cells
// around it (the inputs on one lattice are one mosaic for the kernels), so
// the maps of neighbouring inputs meet without a seam. With --crs the
// heights are warped first and the map is made on the warped grid.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Convert.h"
#include "base/MemoryBudget.h"
#include "MapFiles.h"
#include "ReliefOptions.h"
#include "terrain/TerrainTiles.h"

namespace korvale::convert {

/// The inputs of a run whose maps are made one per input: every sheet and
/// XML tile on its lattice with its neighbours, read on demand and kept in a
/// cache of fixed size, so a map's halo comes from the inputs around it.
class ReliefInputs {
public:
    /// inputs must outlive this; a sheet is read once here for its lattice.
    /// threads: the run's; an input's map takes its share of them. The
    /// grids' cache is reserved of the memory budget (waiting for it; throws
    /// base::Error as the budget does).
    ReliefInputs(const std::vector<Input>& inputs, dem::SeaHeights sea, int threads);

    /// Writes input's map to target (a GeoTIFF or COG as settings say; with
    /// settings.Crs its grid warped first, alone); worker.Gis is loaded when
    /// the map needs it.
    /// input is one of those given, or an input of the same Path (a part of
    /// a sharded run has its own copies).
    gis::Outcome Write(const Input& input, Worker& worker, const Settings& settings, const std::string& target) const;

    /// The other inputs whose cells input's map reads (those within halo
    /// cells of it on its lattice), in the order given: what the map is made
    /// of besides the input.
    std::vector<const Input*> Around(const Input& input, int halo) const;

private:
    struct Place {
        std::size_t Layer = 0;
        std::size_t Member = 0;
        std::size_t Grid = 0;
        std::string Error;  // its lattice could not be read
    };
    std::vector<terrain::GridInput> m_grids;  // the lattice of each grid (not its cells)
    std::vector<terrain::TerrainLayer> m_layers;
    std::map<std::string, Place> m_places;  // by Path
    std::vector<const Input*> m_inputOfGrid;
    std::shared_ptr<terrain::GridFailures> m_failures;
    base::MemoryBudget::Reservation m_cache;  // the grids' cache, of the run's budget
    int m_workers = 1;
};

/// The relief map of the mosaic of the sheets (with their layouts, laid
/// down as the heights' mosaic lays them) to settings.Merge on `threads` threads: one lattice of one
/// product and datum, as a heights mosaic takes. A sheet that cannot be read
/// is left out, named in the errors. gis is loaded when the map needs it.
ConvertResult WriteReliefMosaicOf(gis::GisModule*& gis, std::vector<const Input*> sheets,
                                  std::vector<gis::MosaicSheet> layouts, const Settings& settings,
                                  const base::InputSet& inputs, int threads);

}  // namespace korvale::convert
