/*
 * Colours the points of each block by height or by a relief computed from the heights, as an
 * alternative to the band colours in the store. Jobs picks the blocks whose colours are out of
 * date and copies what each needs into a Job; Make works from that job alone, and Deliver files
 * its result under the tab. ColorsOf then hands out the made colours, or the store's bands where
 * there are none. Serials tie colours to a block, and a stamp ties them to the range or the
 * neighbours they were computed from.
 */
#include "block/scene/SceneColors.h"

#include <algorithm>
#include <cmath>

#include "block/scene/SceneHeights.h"
#include "raster/CsRelief.h"
#include "raster/Openness.h"
#include "raster/Relief.h"

namespace korvale::block {

namespace {

struct Stop {
    double At;
    Rgb Color;
};

// Mixes linearly between the two stops around t; beyond either end the end colour holds, and a NaN
// takes the first through the negated test. The stops must rise strictly, or f would divide by
// zero. Grey at 0.5 gives 127.5, rounded to 128.
Rgb Between(const Stop* stops, std::size_t count, double t)
{
    if (!(t > stops[0].At)) return stops[0].Color;
    for (std::size_t i = 1; i < count; ++i) {
        if (t > stops[i].At) continue;
        const double f = (t - stops[i - 1].At) / (stops[i].At - stops[i - 1].At);
        const auto mix = [f](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
        };
        const Rgb& a = stops[i - 1].Color;
        const Rgb& b = stops[i].Color;
        return {mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B)};
    }
    return stops[count - 1].Color;
}

// The halo each kind reads beyond a block's cells.
int HaloOf(ColourKind kind)
{
    // The kinds that colour a cell from its own height alone need no halo.
    switch (kind) {
    case ColourKind::Hillshade:
    case ColourKind::Slope: return raster::ReliefHalo;
    case ColourKind::Cs: return raster::CsHalo(raster::CsParams{});
    case ColourKind::Openness: return raster::OpennessParams{}.Radius;
    default: return 0;
    }
}

// A block still loading is left out: its heights would change the range and its neighbours' halos
// with every row.
bool Complete(const MeshStore& store, int tab)
{
    const auto t = static_cast<std::size_t>(tab);
    return store.Serials[t] != 0 && store.PointCounts[t] > 0 && store.ConvertedCounts[t] == store.PointCounts[t];
}

// A step of 1, 2 or 5 times a power of ten, at least span.
double NiceStep(double span)
{
    // A span of 37.5 has the power 10 and passes over 10 and 20 to return 50. Zero or NaN gives 1,
    // as neither has a usable logarithm.
    if (!(span > 0.0)) return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(span)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= span) return m * power;
    return 10.0 * power;
}

// Each call continues from the hash before it, so the order in which values are mixed counts.
std::uint64_t Mix(std::uint64_t h, std::uint64_t v)
{
    // FNV-1a over the bytes of v.
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (8 * i)) & 0xFFu;
        h *= 0x100000001B3ull;
    }
    return h;
}

std::string Metres(double m) { return std::to_string(static_cast<long long>(std::llround(m))); }

}  // namespace

ColourKind KindOf(korvale::plot::HeightColours colours, korvale::plot::Drape drape) noexcept
{
    using korvale::plot::Drape;
    // A drape other than Heights decides the kind by itself; the height colours count only after
    // the break.
    switch (drape) {
    case Drape::Hillshade: return ColourKind::Hillshade;
    case Drape::Cs: return ColourKind::Cs;
    case Drape::Slope: return ColourKind::Slope;
    case Drape::Openness: return ColourKind::Openness;
    case Drape::Heights: break;
    }
    switch (colours) {
    case korvale::plot::HeightColours::Ramp: return ColourKind::Ramp;
    case korvale::plot::HeightColours::Grey: return ColourKind::Grey;
    case korvale::plot::HeightColours::Bands: break;
    }
    return ColourKind::Bands;
}

Rgb RampColor(double t) noexcept
{
    static const Stop stops[] = {
        {0.00, {30, 90, 255}},  {0.15, {0, 200, 255}}, {0.30, {0, 200, 100}}, {0.50, {180, 230, 60}},
        {0.65, {255, 230, 0}},  {0.80, {255, 140, 0}}, {0.92, {220, 40, 20}}, {1.00, {150, 60, 40}},
    };
    // A t outside 0 to 1 takes the nearest end colour.
    return Between(stops, std::size(stops), t);
}

Rgb GreyColor(double t) noexcept
{
    static const Stop stops[] = {{0.0, {0, 0, 0}}, {1.0, {255, 255, 255}}};
    return Between(stops, std::size(stops), t);
}

Rgb SlopeColor(double degrees) noexcept
{
    static const Stop stops[] = {
        {0.0, {255, 255, 255}}, {10.0, {255, 240, 120}}, {20.0, {255, 180, 40}},
        {30.0, {240, 90, 20}},  {45.0, {170, 20, 20}},   {90.0, {90, 0, 0}},
    };
    return Between(stops, std::size(stops), degrees);
}

Legend LegendOf(ColourKind kind, const HeightRange& range)
{
    Legend legend;
    const auto sea = [&legend] { legend.Lines.push_back({SeaColor, "海"}); };
    switch (kind) {
    case ColourKind::Bands:
        return {HeightLegendTitle, HeightLegend()};
    case ColourKind::Ramp:
    case ColourKind::Grey: {
        legend.Title = HeightLegendTitle;
        constexpr int Steps = 8;
        // Counts down so that the highest stretch comes first, each with the colour of its middle.
        // A range of 0 to 400 m starts with 350–400, coloured at t = 0.9375.
        for (int i = Steps - 1; i >= 0; --i) {
            const double low = range.Low + (range.High - range.Low) * i / Steps;
            const double high = range.Low + (range.High - range.Low) * (i + 1) / Steps;
            const double t = (i + 0.5) / Steps;
            legend.Lines.push_back({kind == ColourKind::Ramp ? RampColor(t) : GreyColor(t), Metres(low) + "–" + Metres(high)});
        }
        sea();
        return legend;
    }
    case ColourKind::Hillshade:
        legend.Title = "陰影起伏図（光源 北西 45°）";
        legend.Lines = {{{255, 255, 255}, "光の当たる斜面"}, {{181, 181, 181}, "平坦"}, {{50, 50, 50}, "陰の斜面"}};
        sea();
        return legend;
    case ColourKind::Cs:
        legend.Title = "CS立体図";
        legend.Lines = {{{205, 150, 140}, "尾根・凸地"}, {{130, 150, 200}, "谷・凹地"},
                        {{120, 80, 60}, "急斜面"},      {{235, 235, 235}, "平坦地"}};
        sea();
        return legend;
    case ColourKind::Slope:
        legend.Title = "傾斜 (度)";
        // Each line takes one sample of the continuous scale from inside its stretch, such as 10
        // degrees for 5–15.
        legend.Lines = {{SlopeColor(60.0), "45–90"}, {SlopeColor(37.5), "30–45"}, {SlopeColor(22.5), "15–30"},
                        {SlopeColor(10.0), "5–15"},  {SlopeColor(2.5), "0–5"}};
        sea();
        return legend;
    case ColourKind::Openness:
        legend.Title = "地上開度（尾根・谷）";
        legend.Lines = {{{255, 255, 255}, "尾根"}, {{128, 128, 128}, "平坦"}, {{0, 0, 0}, "谷"}};
        sea();
        return legend;
    }
    return legend;
}

// Works in two grids, both with the northernmost row first: the window of heights with its halo,
// and the relief output without it. The job's cells count rows from the south, so both index
// functions flip them. With 3 rows, 4 columns and a halo of 1, cell 0 is window index 19 and
// output index 8.
SceneColors::Result SceneColors::Make(const Job& job)
{
    Result result{job.Tab, job.Serial, job.Kind, job.Stamp, {}};
    const std::size_t points = job.PointCells.size();
    result.Colors.resize(3 * points);
    const int stride = job.Columns + 2 * job.Halo;
    // The window cell of a block cell (rows from the south).
    const auto windowIndex = [&](std::int32_t cell) {
        const int r = cell / job.Columns, c = cell % job.Columns;
        return static_cast<std::size_t>(job.Rows - 1 - r + job.Halo) * static_cast<std::size_t>(stride) +
               static_cast<std::size_t>(c + job.Halo);
    };
    const auto outIndex = [&](std::int32_t cell) {
        const int r = cell / job.Columns, c = cell % job.Columns;
        return static_cast<std::size_t>(job.Rows - 1 - r) * static_cast<std::size_t>(job.Columns) + static_cast<std::size_t>(c);
    };
    const auto put = [&](std::size_t q, const Rgb& rgb) {
        result.Colors[3 * q] = rgb.R;
        result.Colors[3 * q + 1] = rgb.G;
        result.Colors[3 * q + 2] = rgb.B;
    };

    raster::HeightWindow window;
    window.Heights = job.Heights.data();
    window.Stride = stride;
    window.Columns = job.Columns;
    window.Rows = job.Rows;
    window.Halo = job.Halo;
    window.Spacing = job.Spacing.data();
    window.Edges = job.Edges;
    const std::size_t cells = static_cast<std::size_t>(job.Rows) * static_cast<std::size_t>(job.Columns);
    std::vector<std::uint8_t> bytes;

    switch (job.Kind) {
    case ColourKind::Bands:
        // Jobs hands out no job of this kind; the store already holds the band colours.
        break;
    case ColourKind::Ramp:
    case ColourKind::Grey: {
        // Above zero, since FitRange returns a High greater than its Low.
        const double span = job.Range.High - job.Range.Low;
        for (std::size_t q = 0; q < points; ++q) {
            const double t = (job.Heights[windowIndex(job.PointCells[q])] - job.Range.Low) / span;
            put(q, job.Kind == ColourKind::Ramp ? RampColor(t) : GreyColor(t));
        }
        break;
    }
    case ColourKind::Hillshade:
    case ColourKind::Slope:
    case ColourKind::Openness:
        // One byte per block cell; the halo is read through the window but gets no output.
        bytes.resize(cells);
        if (job.Kind == ColourKind::Hillshade)
            raster::Hillshade(window, raster::HillshadeParams{}, bytes.data(), job.Columns);
        else if (job.Kind == ColourKind::Slope)
            raster::SlopeByte(window, bytes.data(), job.Columns);
        else
            raster::OpennessByte(window, raster::OpennessParams{}, bytes.data(), job.Columns);
        for (std::size_t q = 0; q < points; ++q) {
            const std::uint8_t v = bytes[outIndex(job.PointCells[q])];
            // The slope byte is read as degrees. A cell without a slope is coloured as flat, not
            // by its marker value.
            put(q, job.Kind == ColourKind::Slope ? SlopeColor(v == raster::SlopeByteNoData ? 0.0 : v) : Rgb{v, v, v});
        }
        break;
    case ColourKind::Cs:
        bytes.resize(4 * cells);
        // Four bytes per cell, so the row stride is four times the columns; only the first three
        // are taken as the colour.
        raster::CsRelief(window, raster::CsParams{}, bytes.data(), 4 * static_cast<std::ptrdiff_t>(job.Columns));
        for (std::size_t q = 0; q < points; ++q) {
            const std::uint8_t* c = &bytes[4 * outIndex(job.PointCells[q])];
            put(q, {c[0], c[1], c[2]});
        }
        break;
    }
    // Runs last, so that sea points get the sea colour whatever the kind gave them.
    for (std::size_t q = 0; q < points; ++q)
        if (job.SeaPoints[q]) put(q, SeaColor);
    return result;
}

// The range spans the land heights of all complete blocks, in metres, widened to round steps. Each
// block's own low and high are kept by serial, so its points are scanned only once. Heights from
// 12 to 385 give a step of 50 and the range 0 to 400.
HeightRange SceneColors::FitRange(const MeshStore& store)
{
    bool any = false;
    double low = 0.0, high = 0.0;
    for (int tab = 0; tab < MaxMeshTabs; ++tab) {
        const auto t = static_cast<std::size_t>(tab);
        Heights& h = m_heights[t];
        // Clears the kept heights of a removed or loading block, so they no longer widen the
        // range.
        if (!Complete(store, tab)) {
            h = {};
            continue;
        }
        if (h.Serial != store.Serials[t]) {
            h = {store.Serials[t], false, 0.0, 0.0};
            const BlockView view = ViewOfSlot(store, tab);
            for (int q = 0; q < view.PointCount; ++q) {
                const float y = view.Points[q].y;
                // A sea point's stored height is a mark far below the land and would drag the low
                // end down.
                if (IsSeaHeight(y)) continue;
                const double m = static_cast<double>(y) * 10.0;
                h.Low = h.Known ? std::min(h.Low, m) : m;
                h.High = h.Known ? std::max(h.High, m) : m;
                h.Known = true;
            }
        }
        if (!h.Known) continue;
        low = any ? std::min(low, h.Low) : h.Low;
        high = any ? std::max(high, h.High) : h.High;
        any = true;
    }
    if (!any) return {0.0, 1000.0};
    const double step = NiceStep((high - low) / 8.0);
    HeightRange range{std::floor(low / step) * step, std::ceil(high / step) * step};
    // Flat land lying exactly on a step has equal ends; one step more keeps the division by the
    // span in Make valid.
    if (!(range.High > range.Low)) range.High = range.Low + step;
    return range;
}

const GeoBox& SceneColors::AreaOf(const MeshStore& store, int tab) const
{
    // Worked out once per block: every frame asks for every pair's.
    Area& a = m_areas[static_cast<std::size_t>(tab)];
    if (a.Serial != store.Serials[static_cast<std::size_t>(tab)]) a = {store.Serials[static_cast<std::size_t>(tab)], AreaOfBlock(store, tab)};
    return a.Box;
}

// Two equal stamps mean that colours of the same block and kind need no new job. The kind itself
// is not mixed in, which is why Jobs clears the made colours when it changes.
std::uint64_t SceneColors::StampOf(const MeshStore& store, int tab) const
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    // These kinds depend on nothing but the range, taken in thousandths of a metre.
    if (m_kind == ColourKind::Ramp || m_kind == ColourKind::Grey) {
        h = Mix(h, static_cast<std::uint64_t>(std::llround(m_range.Low * 1000.0)));
        return Mix(h, static_cast<std::uint64_t>(std::llround(m_range.High * 1000.0)));
    }
    // The neighbours whose cells its halo reads, each as its serial.
    const auto t = static_cast<std::size_t>(tab);
    const BlockGeo& geo = store.Geos[t];
    GeoBox reach = AreaOf(store, tab);
    const int halo = HaloOf(m_kind);
    reach.South -= halo * std::abs(geo.LatitudeStep);
    reach.North += halo * std::abs(geo.LatitudeStep);
    reach.West -= halo * std::abs(geo.LongitudeStep);
    reach.East += halo * std::abs(geo.LongitudeStep);
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    for (int n = 0; n <= last; ++n) {
        // A neighbour counts once it is complete; its arrival or removal changes the stamp, and
        // the block is coloured again with the new halo.
        if (n == tab || !Complete(store, n) || !store.Geos[static_cast<std::size_t>(n)].Known) continue;
        if (reach.Meets(AreaOf(store, n))) h = Mix(h, store.Serials[static_cast<std::size_t>(n)]);
    }
    return h;
}

// Copies the heights in metres, the cell of each point and the spacing of each row, so that Make
// never reads the store, which may change meanwhile. Land comes first, then the block's own sea
// cells, then the halo from its neighbours.
SceneColors::Job SceneColors::JobOf(const MeshStore& store, int tab, std::uint64_t stamp) const
{
    const auto t = static_cast<std::size_t>(tab);
    Job job;
    job.Tab = tab;
    job.Serial = store.Serials[t];
    job.Kind = m_kind;
    job.Stamp = stamp;
    job.Range = m_range;
    job.Rows = store.GridRows[t];
    job.Columns = store.GridColumns[t];
    job.Halo = HaloOf(m_kind);
    const int rows = job.Rows, columns = job.Columns, halo = job.Halo;
    const int stride = columns + 2 * halo;
    // Cells that no block fills stay NoData, both gaps in the block and halo cells beyond its
    // neighbours.
    job.Heights.assign(static_cast<std::size_t>(rows + 2 * halo) * static_cast<std::size_t>(stride), dem::NoData);
    const auto at = [&](int row, int column) -> float& {
        return job.Heights[static_cast<std::size_t>(rows - 1 - row + halo) * static_cast<std::size_t>(stride) +
                           static_cast<std::size_t>(column + halo)];
    };
    const BlockView land = ViewOfSlot(store, tab);
    job.PointCells.resize(static_cast<std::size_t>(land.PointCount));
    job.SeaPoints.resize(static_cast<std::size_t>(land.PointCount));
    for (int r = 0; r < rows; ++r)
        for (int q = land.RowStart(r); q < land.RowStart(r + 1) && q < land.PointCount; ++q) {
            const int c = land.ColumnOf(q, r);
            const float y = land.Points[q].y;
            // One scene unit is 10 m.
            at(r, c) = DrawnHeight(y) * 10.0f;
            // Make recovers row and column from this number by dividing by the columns.
            job.PointCells[static_cast<std::size_t>(q)] = r * columns + c;
            job.SeaPoints[static_cast<std::size_t>(q)] = IsSeaHeight(y) ? 1 : 0;
        }
    const BlockView sea = SeaViewOfSlot(store, tab);
    // Sea cells without a height count as 0 m, so that a relief at the shore sees level water
    // instead of a gap.
    for (int r = 0; sea.Points && r < rows; ++r)
        for (int q = sea.RowStart(r); q < sea.RowStart(r + 1) && q < sea.PointCount; ++q) at(r, sea.ColumnOf(q, r)) = 0.0f;

    const BlockGeo& geo = store.Geos[t];
    const geo::Ellipsoid& ellipsoid = geo.Datum == dem::DemDatum::Tokyo ? geo::Bessel1841() : geo::Grs80();
    // One entry per window row, halo rows included, from the north: with 200 rows and a halo of 1,
    // k = 0 is row 200, just beyond the block. Metres per degree vary with latitude, hence a
    // spacing for each row.
    for (int k = 0; k < rows + 2 * halo; ++k) {
        const int r = rows - 1 - (k - halo);
        const raster::RowSpacing perDegree = raster::MetresPerDegree(geo.OwnAt(r, 0).Latitude, ellipsoid);
        job.Spacing.push_back({perDegree.X * std::abs(geo.LongitudeStep), perDegree.Y * std::abs(geo.LatitudeStep)});
    }
    if (halo == 0) return job;

    // The halo from the blocks around, where they have heights.
    std::vector<int> around;
    const GeoBox area = AreaOf(store, tab);
    // Must widen as StampOf does: a neighbour read here but left out of the stamp could change
    // without the block being coloured again.
    GeoBox reach = area;
    reach.South -= halo * std::abs(geo.LatitudeStep);
    reach.North += halo * std::abs(geo.LatitudeStep);
    reach.West -= halo * std::abs(geo.LongitudeStep);
    reach.East += halo * std::abs(geo.LongitudeStep);
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    for (int n = 0; n <= last; ++n)
        if (n != tab && Complete(store, n) && reach.Meets(AreaOf(store, n))) around.push_back(n);
    bool north = false, south = false, west = false, east = false;
    for (int r = -halo; r < rows + halo; ++r)
        for (int c = -halo; c < columns + halo; ++c) {
            if (r >= 0 && r < rows && c >= 0 && c < columns) continue;
            // The finest block there, as a profile reads it: a tile's cells
            // beside a tile, not the sheet under both.
            const auto h = SceneHeightAt(store, geo.Jgd2011At(r, c), around);
            if (!h) continue;
            at(r, c) = static_cast<float>(h->second);
            // One cell found is enough to open a side, and a corner cell opens two.
            north = north || r >= rows;
            south = south || r < 0;
            west = west || c < 0;
            east = east || c >= columns;
        }
    // A side with nothing beyond it is the lattice's edge.
    job.Edges = {!north, !south, !west, !east};
    return job;
}

std::vector<SceneColors::Job> SceneColors::Jobs(const MeshStore& store, ColourKind kind, int most)
{
    // Colours of the former kind could carry an equal stamp and pass for current, so all of them
    // go.
    if (kind != m_kind) {
        m_kind = kind;
        for (Made& made : m_made) made = {};
    }
    // Comes before the loop because the stamps of Ramp and Grey are taken from it.
    m_range = FitRange(store);
    std::vector<Job> jobs;
    for (int tab = 0; tab < MaxMeshTabs; ++tab) {
        const auto t = static_cast<std::size_t>(tab);
        Made& made = m_made[t];
        if (made.Serial != store.Serials[t]) made = {store.Serials[t], 0, 0, {}, false, 0};
        // A block without a lattice has no spacing for a relief: its bands stay.
        if (m_kind == ColourKind::Bands || !Complete(store, tab) || !store.Geos[t].Known) continue;
        const std::uint64_t stamp = StampOf(store, tab);
        // Out-of-date colours are not cleared here; ColorsOf goes on showing them until the new
        // ones are delivered.
        if (!made.Colors.empty() && made.Stamp == stamp) continue;
        // The same work is already out. A stamp that has changed since then gets past this and is
        // handed out anew.
        if (made.Handed && made.Wanted == stamp) continue;
        // Goes on rather than stopping, so that the remaining slots still have their entries reset
        // for a new serial. Blocks passed over have no mark and come up again at the next call.
        if (static_cast<int>(jobs.size()) >= most) continue;
        jobs.push_back(JobOf(store, tab, stamp));
        made.Handed = true;
        made.Wanted = stamp;
    }
    return jobs;
}

void SceneColors::Deliver(Result result)
{
    if (result.Tab < 0 || result.Tab >= MaxMeshTabs) return;
    Made& made = m_made[static_cast<std::size_t>(result.Tab)];
    // The slot has been given another block since the job was made, so these colours do not fit
    // its points.
    if (made.Serial != result.Serial) return;
    if (made.Handed && made.Wanted == result.Stamp) made.Handed = false;
    // The kind was switched while the job was out.
    if (result.Kind != m_kind) return;
    // A result with an older stamp is taken too; Jobs compares the stamp again and asks for newer
    // colours where needed.
    made.Stamp = result.Stamp;
    made.Colors = std::move(result.Colors);
    // A new number with each delivery lets copies built with the former colours be told apart.
    made.Number = ++m_number;
}

std::pair<const std::uint8_t*, std::uint64_t> SceneColors::ColorsOf(const MeshStore& store, int tab) const
{
    if (tab < 0 || tab >= MaxMeshTabs) return {nullptr, 0};
    const auto t = static_cast<std::size_t>(tab);
    const Made& made = m_made[t];
    // The size test guards against reading past the end: three bytes for every point of the block.
    // The number 0 returned below stands for the store's own bands.
    if (m_kind != ColourKind::Bands && made.Serial == store.Serials[t] && !made.Colors.empty() &&
        made.Colors.size() == 3 * static_cast<std::size_t>(std::max(store.PointCounts[t], 0)))
        return {made.Colors.data(), made.Number};
    return {store.Colors[t].get(), 0};
}

int SceneColors::Outstanding() const
{
    // Counts blocks that wait for a result, so a block handed out twice counts once.
    return static_cast<int>(std::count_if(m_made.begin(), m_made.end(), [](const Made& m) { return m.Handed; }));
}

}  // namespace korvale::block
