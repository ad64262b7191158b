// The colours the scene's points and surfaces are drawn in: the height bands
// (the store's own colours), a continuous ramp fitted to the heights loaded
// or grey, or a relief map of the block's grid (hillshade, CS立体図, slope,
// openness) by raster's kernels, reaching across its edges into the blocks
// loaded around it. A block's colours other than the bands are made per
// block once it is loaded, off the window's thread: a job copies what it
// needs out of the store, so it may run anywhere, and its result is handed
// back; until then the block shows its bands. The sea stays in the sea
// colour throughout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "block/MeshScene.h"
#include "block/MeshStore.h"
#include "block/scene/SceneFrame.h"
#include "block/scene/SceneHeights.h"
#include "plot/FrameView.h"
#include "raster/Window.h"

namespace korvale::block {

/// What a block's points are coloured by.
enum class ColourKind : std::uint8_t { Bands, Ramp, Grey, Hillshade, Cs, Slope, Openness };

/// The kind a frame's look asks for: its drape, or with none its colours.
ColourKind KindOf(korvale::plot::HeightColours colours, korvale::plot::Drape drape) noexcept;

/// The ramp's colour at t (0 the lowest height, 1 the highest), after GSI's
/// colours by height (色別標高図): blue, cyan, green, yellow, orange, red, brown.
Rgb RampColor(double t) noexcept;
/// Black to white.
Rgb GreyColor(double t) noexcept;
/// A slope of so many degrees: white (flat) through yellow and orange to red
/// and dark red (45 degrees and more).
Rgb SlopeColor(double degrees) noexcept;

/// The heights a ramp spans: the land heights of the blocks loaded (the sea
/// left out), widened to round numbers so that a block that adds a little
/// does not refit every other.
struct HeightRange {
    double Low = 0.0;
    double High = 1.0;
    friend bool operator==(const HeightRange&, const HeightRange&) = default;
};

/// The legend of a kind: its title and lines, highest first for heights.
struct Legend {
    std::string Title;
    std::vector<LegendLine> Lines;
};
Legend LegendOf(ColourKind kind, const HeightRange& range);

class SceneColors {
public:
    /// What one block's colours are made from, copied out of the store.
    struct Job {
        int Tab = 0;
        std::uint64_t Serial = 0;
        ColourKind Kind = ColourKind::Bands;
        std::uint64_t Stamp = 0;  // what else they depend on: the range, or the neighbours
        HeightRange Range;
        // The block's cells and a halo of cells around them from its
        // neighbours, rows from the north, heights in metres (the sea at 0),
        // NoData without a value.
        std::vector<float> Heights;
        int Rows = 0, Columns = 0, Halo = 0;
        std::vector<korvale::raster::RowSpacing> Spacing;  // per window row
        korvale::raster::LatticeEdges Edges;
        // Each point's cell in the block (rows from the south) and whether it is sea.
        std::vector<std::int32_t> PointCells;
        std::vector<char> SeaPoints;
    };
    /// The colours made: red, green and blue per point, in the store's order.
    struct Result {
        int Tab = 0;
        std::uint64_t Serial = 0;
        ColourKind Kind = ColourKind::Bands;
        std::uint64_t Stamp = 0;
        std::vector<std::uint8_t> Colors;
    };

    /// Makes the colours of a job. Any thread; pure.
    static Result Make(const Job& job);

    /// Catches up with the store for kind: the blocks whose colours of kind
    /// are missing or out of date (the ramp refitted, a neighbour come or
    /// gone) get jobs, at most `most` of them, lowest tab first, never one
    /// already handed out and not yet delivered. Blocks still loading get
    /// none. Colours of another kind, or of blocks gone, are dropped.
    std::vector<Job> Jobs(const MeshStore& store, ColourKind kind, int most);
    /// Takes a job's colours, unless their block, kind or stamp has gone since.
    void Deliver(Result result);

    /// The colours frames draw tab's block in for the kind of the latest
    /// Jobs: its own when made and current, else the store's band colours;
    /// and a number that changes whenever they do (0 for the bands).
    std::pair<const std::uint8_t*, std::uint64_t> ColorsOf(const MeshStore& store, int tab) const;

    /// The range of the ramp and grey as of the latest Jobs.
    const HeightRange& Range() const { return m_range; }
    ColourKind Kind() const { return m_kind; }
    /// Jobs handed out and not yet delivered.
    int Outstanding() const;

private:
    struct Made {
        std::uint64_t Serial = 0;
        std::uint64_t Stamp = 0;
        std::uint64_t Number = 0;
        std::vector<std::uint8_t> Colors;
        bool Handed = false;          // a job is out for Serial and Wanted
        std::uint64_t Wanted = 0;     // the stamp of that job
    };
    struct Heights {
        std::uint64_t Serial = 0;
        bool Known = false;
        double Low = 0.0, High = 0.0;
    };

    struct Area {
        std::uint64_t Serial = 0;
        GeoBox Box;
    };

    const GeoBox& AreaOf(const MeshStore& store, int tab) const;
    std::uint64_t StampOf(const MeshStore& store, int tab) const;
    Job JobOf(const MeshStore& store, int tab, std::uint64_t stamp) const;
    HeightRange FitRange(const MeshStore& store);

    ColourKind m_kind = ColourKind::Bands;
    HeightRange m_range;
    std::array<Made, MaxMeshTabs> m_made{};
    std::array<Heights, MaxMeshTabs> m_heights{};
    mutable std::array<Area, MaxMeshTabs> m_areas{};
    std::uint64_t m_number = 0;
};

}  // namespace korvale::block
