// Grids on shared lattices as layers of terrain tiles, read when a tile first
// needs them and kept in a cache of fixed size.
#include <algorithm>
#include <condition_variable>
#include <list>
#include <map>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

#include "dem/MeshCode.h"
#include "dem/Survey.h"
#include "terrain/TerrainTiles.h"

namespace korvale::terrain {

// Keeps only the first failure recorded under an order, so a grid reported again adds no second
// line. GridCache passes the grid's index as the order, which is its position in the list given to
// LayersOfGrids.
void GridFailures::Add(std::size_t order, const std::string& name, const std::string& reason)
{
    const std::lock_guard lock(m_mutex);
    for (const Failure& f : m_failures)
        if (f.Order == order) return;
    m_failures.push_back({order, name + ": " + reason, reason});
}

// Gives an empty string when nothing was recorded under this order. The reason is copied out while
// the lock is held, so the caller's string does not depend on later additions.
std::string GridFailures::ReasonOf(std::size_t order) const
{
    const std::lock_guard lock(m_mutex);
    for (const Failure& f : m_failures)
        if (f.Order == order) return f.Reason;
    return {};
}

std::vector<std::string> GridFailures::Lines() const
{
    const std::lock_guard lock(m_mutex);
    // Failures are stored in the order threads ran into them. Sorting a copy by Order gives the
    // same sequence whatever the timing, and Add admits each order once, so there are no ties. The
    // copy also lets the lines be moved out below while the stored ones stay intact.
    std::vector<Failure> sorted = m_failures;
    std::sort(sorted.begin(), sorted.end(), [](const Failure& a, const Failure& b) { return a.Order < b.Order; });
    std::vector<std::string> lines;
    for (Failure& f : sorted) lines.push_back(std::move(f.Line));
    return lines;
}

namespace {

using HeldCells = std::shared_ptr<const std::vector<float>>;

// The grids' heights, read on demand by whichever thread first asks and kept
// until the bytes held pass the cap; then the least recently used go (those
// still in use by a tile stay alive through its reference).
class GridCache {
public:
    // m_entries takes its size from m_grids, not from the parameter, which has been moved from by
    // then; this relies on m_grids being declared first. Neither vector changes size afterwards,
    // so a reference to an entry stays valid while the lock is released in Get.
    GridCache(std::vector<GridInput> grids, std::size_t capBytes, std::shared_ptr<GridFailures> failures)
        : m_grids(std::move(grids)), m_entries(m_grids.size()), m_cap(capBytes), m_failures(std::move(failures))
    {
    }

    const GridInput& Grid(std::size_t i) const { return m_grids[i]; }
    std::size_t Count() const { return m_grids.size(); }

    // Null when the grid cannot be read.
    HeldCells Get(std::size_t i)
    {
        std::unique_lock lock(m_mutex);
        Entry& e = m_entries[i];
        // Another thread may be reading this same grid; waiting for it avoids a second read. On
        // waking, the entry has failed, holds its cells, or has already been evicted again, in
        // which case this thread goes on to load it itself.
        m_loaded.wait(lock, [&] { return !e.Loading; });
        if (e.Failed) return nullptr;
        if (e.Cells) {
            // Splicing moves the list node to the front without invalidating e.Lru, so the stored
            // iterator needs no update.
            m_lru.splice(m_lru.begin(), m_lru, e.Lru);
            return e.Cells;
        }
        // Loading marks the entry as taken before the lock is released, so that a slow read holds
        // up only the threads that want this grid. The grid's description is read without the
        // lock, since m_grids does not change after construction.
        e.Loading = true;
        lock.unlock();
        HeldCells cells;
        std::string failure;
        try {
            const GridInput& g = m_grids[i];
            auto heights = std::make_shared<std::vector<float>>(g.Load());
            // LatticeLayer computes cell addresses from Rows and Columns alone, so a vector of
            // another length would be read out of bounds.
            if (heights->size() != static_cast<std::size_t>(g.Columns) * static_cast<std::size_t>(g.Rows))
                throw std::runtime_error("its heights do not fill its lattice");
            cells = std::move(heights);
        } catch (const std::exception& ex) {
            failure = ex.what();
        }
        lock.lock();
        // Loading is cleared before Cells or Failed is set, but the lock is held until the return,
        // so no waiter sees the state in between.
        e.Loading = false;
        m_loaded.notify_all();
        if (!cells) {
            // A failure is final: later calls return null at once and the load is not tried again.
            e.Failed = true;
            if (m_failures) m_failures->Add(i, m_grids[i].Name, failure);
            return nullptr;
        }
        e.Cells = cells;
        m_lru.push_front(i);
        e.Lru = m_lru.begin();
        m_bytes += cells->size() * sizeof(float);
        // The new grid is at the front and the loop stops at one entry, so it is kept even when it
        // exceeds the cap alone. With a cap of 100 bytes, a held grid of 60 and a new one of 80
        // make 140; the old one goes and 80 remain. Evicted cells still referenced by a caller are
        // no longer counted in m_bytes.
        while (m_bytes > m_cap && m_lru.size() > 1) {
            Entry& old = m_entries[m_lru.back()];
            m_bytes -= old.Cells->size() * sizeof(float);
            old.Cells.reset();
            m_lru.pop_back();
        }
        return cells;
    }

private:
    struct Entry {
        HeldCells Cells;
        bool Loading = false;
        bool Failed = false;
        // Meaningful only while Cells is set; eviction erases the list node it points to.
        std::list<std::size_t>::iterator Lru;
    };
    std::vector<GridInput> m_grids;
    std::vector<Entry> m_entries;
    std::list<std::size_t> m_lru;  // most recently used first
    std::size_t m_bytes = 0, m_cap;
    std::shared_ptr<GridFailures> m_failures;
    std::mutex m_mutex;
    std::condition_variable m_loaded;
};

// One grid's place in its layer's lattice.
struct Placed {
    // An index into the cache's grids, not a position in the layer's own list.
    std::size_t Grid = 0;
    std::int64_t Row = 0, Column = 0;
    int Rows = 0, Columns = 0;
};

// The grids of one lattice. A window's cells come from the grids that meet
// it, found through buckets of the lattice that hold a grid; later grids in
// the list win where they have a value.
class LatticeLayer {
public:
    LatticeLayer(std::shared_ptr<GridCache> cache, std::vector<Placed> grids) : m_cache(std::move(cache)), m_grids(std::move(grids))
    {
        // Enters each grid in every bucket it touches. A grid of 100 rows from row 1000 ends at
        // row 1099, so it goes into bucket rows 0 and 1. Indices into m_grids are stored because
        // their order decides which grid wins.
        for (std::uint32_t i = 0; i < m_grids.size(); ++i) {
            const Placed& p = m_grids[i];
            for (std::int64_t r = p.Row / BucketCells; r <= (p.Row + p.Rows - 1) / BucketCells; ++r)
                for (std::int64_t c = p.Column / BucketCells; c <= (p.Column + p.Columns - 1) / BucketCells; ++c)
                    m_buckets[Key(r, c)].push_back(i);
        }
    }

    // Writes only cells that have a value and returns whether there were any, so the caller must
    // set the window to NoData beforehand. No lock is taken here: the grids and buckets are fixed
    // after construction, and the cache does its own locking.
    bool Fill(const raster::BlockRect& window, float* heights, std::ptrdiff_t stride) const
    {
        std::vector<std::uint32_t> met;
        // The window's halo may reach north or west of the lattice. The bucket search starts at 0
        // because Key takes no negative positions.
        const std::int64_t top = std::max(0, window.Row), left = std::max(0, window.Column);
        const std::int64_t bottom = std::int64_t{window.Row} + window.Rows - 1, right = std::int64_t{window.Column} + window.Columns - 1;
        if (bottom < top || right < left) return false;
        for (std::int64_t r = top / BucketCells; r <= bottom / BucketCells; ++r)
            for (std::int64_t c = left / BucketCells; c <= right / BucketCells; ++c)
                if (const auto it = m_buckets.find(Key(r, c)); it != m_buckets.end())
                    met.insert(met.end(), it->second.begin(), it->second.end());
        // Ascending index is the list order, which lets later grids overwrite earlier ones. A grid
        // that spans several buckets was collected once for each, hence the removal of duplicates.
        std::sort(met.begin(), met.end());
        met.erase(std::unique(met.begin(), met.end()), met.end());
        bool any = false;
        for (const std::uint32_t i : met) {
            const Placed& p = m_grids[i];
            const std::int64_t r0 = std::max<std::int64_t>(window.Row, p.Row), r1 = std::min(bottom + 1, p.Row + p.Rows);
            const std::int64_t c0 = std::max<std::int64_t>(window.Column, p.Column), c1 = std::min(right + 1, p.Column + p.Columns);
            // Sharing a bucket does not mean meeting the window: rows 0 to 255 and a grid starting
            // at row 600 are both in bucket row 0. Testing before Get avoids reading such a grid.
            if (r0 >= r1 || c0 >= c1) continue;
            const HeldCells cells = m_cache->Get(p.Grid);
            if (!cells) continue;
            for (std::int64_t r = r0; r < r1; ++r) {
                const float* from = cells->data() + (r - p.Row) * p.Columns + (c0 - p.Column);
                float* to = heights + (r - window.Row) * stride + (c0 - window.Column);
                for (std::int64_t c = 0; c < c1 - c0; ++c) {
                    const float v = from[c];
                    if (v == v && v != dem::NoData) {
                        to[c] = v;
                        any = true;
                    }
                }
            }
        }
        return any;
    }

    // Copies one grid's cells as they are, NoData included, without regard to the others that
    // overlap it. False means only that the grid could not be read; a window that misses it is
    // left untouched and gives true.
    bool FillMember(std::size_t member, const raster::BlockRect& window, float* heights, std::ptrdiff_t stride) const
    {
        const Placed& p = m_grids[member];
        const std::int64_t r0 = std::max<std::int64_t>(window.Row, p.Row);
        const std::int64_t r1 = std::min<std::int64_t>(std::int64_t{window.Row} + window.Rows, p.Row + p.Rows);
        const std::int64_t c0 = std::max<std::int64_t>(window.Column, p.Column);
        const std::int64_t c1 = std::min<std::int64_t>(std::int64_t{window.Column} + window.Columns, p.Column + p.Columns);
        if (r0 >= r1 || c0 >= c1) return true;
        const HeldCells cells = m_cache->Get(p.Grid);
        if (!cells) return false;
        for (std::int64_t r = r0; r < r1; ++r)
            std::copy_n(cells->data() + (r - p.Row) * p.Columns + (c0 - p.Column), c1 - c0,
                        heights + (r - window.Row) * stride + (c0 - window.Column));
        return true;
    }

private:
    static constexpr std::int64_t BucketCells = 1024;
    static std::uint64_t Key(std::int64_t row, std::int64_t column)
    {
        // The column must be non-negative and below 2^32, or it would spill into the row's half.
        // Lattice sides are limited to INT32_MAX cells, so bucket numbers stay below 2^21.
        return (static_cast<std::uint64_t>(row) << 32) | static_cast<std::uint64_t>(column);
    }
    std::shared_ptr<GridCache> m_cache;
    std::vector<Placed> m_grids;
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_buckets;
};

// Grids lie on one lattice when their datum, steps and phase (corner modulo
// step) agree.
using LatticeKey = std::tuple<int, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;

// The remainder is never negative for a positive m, unlike that of %: -3 modulo 10 gives 7, so
// corners on either side of zero compare as the same phase.
std::int64_t Modulo(std::int64_t a, std::int64_t m) { return ((a % m) + m) % m; }

// Every datum but Tokyo counts: such grids share lattices under one key and are used without a
// point mapping.
bool Geographic(dem::DemDatum datum) { return datum != dem::DemDatum::Tokyo; }

}  // namespace

std::vector<TerrainLayer> LayersOfGrids(std::vector<GridInput> grids, std::size_t cacheBytes,
                                        const std::function<PointMapping(dem::DemDatum)>& mappingOf,
                                        const std::shared_ptr<GridFailures>& failures)
{
    // Groups in the order their first grid comes; grids without an exact
    // lattice each alone.
    std::vector<std::vector<std::size_t>> groups;
    std::map<LatticeKey, std::size_t> groupOf;
    for (std::size_t i = 0; i < grids.size(); ++i) {
        const GridInput& g = grids[i];
        // Written as a negated comparison so that a step of NaN is refused too.
        if (g.Columns < 1 || g.Rows < 1 || !(g.Geo.ColumnStep > 0.0) || !(g.Geo.RowStep > 0.0))
            throw std::invalid_argument(g.Name + ": a grid of no cells");
        const dem::LatticeTicks& t = g.Ticks;
        // Modulo divides by the steps, so ticks with a step below 1 must not reach the key.
        if (!t.Exact || t.ColumnStep < 1 || t.RowStep < 1) {
            groups.push_back({i});
            continue;
        }
        const LatticeKey key{static_cast<int>(Geographic(g.Datum) ? dem::DemDatum::Jgd2011 : g.Datum), t.ColumnStep,
                             t.RowStep, Modulo(t.West, t.ColumnStep), Modulo(t.North, t.RowStep)};
        // The proposed value is the index the next group will have; it is kept only if the key is
        // new, and the group is then appended at that index.
        auto [it, fresh] = groupOf.emplace(key, groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(i);
    }

    // The grids are copied, as they are still read below, and keep their indices. All layers share
    // this one cache, so cacheBytes bounds them together.
    auto cache = std::make_shared<GridCache>(grids, cacheBytes, failures);
    struct Built {
        int Rank;
        std::size_t First;
        TerrainLayer Layer;
    };
    std::vector<Built> built;
    for (std::vector<std::size_t>& members : groups) {
        // Winners last (dem/Survey.h: the finer product, the newer survey, the later path).
        std::sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
            return dem::Supersedes({grids[b].Rank, grids[b].Date, grids[b].Name}, {grids[a].Rank, grids[a].Date, grids[a].Name});
        });
        // After the sort this is the member that wins least; it gives the layer its name and its
        // ticks' steps.
        const GridInput& first = grids[members.front()];
        TerrainLayer layer;
        layer.Name = first.Name;
        std::vector<Placed> placed;
        dem::GeoTransform geo = first.Geo;
        std::int64_t columns = first.Columns, rows = first.Rows;
        if (members.size() == 1 && !first.Ticks.Exact) {
            placed.push_back({members.front(), 0, 0, first.Rows, first.Columns});
        } else {
            // Joins the members' extents in whole ticks. With a step of 10, grids of 5 columns
            // from 100 and 4 columns from 130 span 100 to 170: 7 columns, the second placed at
            // column 3. The divisions leave no remainder because members agree in step and phase.
            std::int64_t west = INT64_MAX, north = INT64_MIN, east = INT64_MIN, south = INT64_MAX;
            for (const std::size_t i : members) {
                const dem::LatticeTicks& t = grids[i].Ticks;
                west = std::min(west, t.West);
                north = std::max(north, t.North);
                east = std::max(east, t.West + t.ColumnStep * grids[i].Columns);
                south = std::min(south, t.North - t.RowStep * grids[i].Rows);
            }
            dem::LatticeTicks lattice = first.Ticks;
            lattice.West = west;
            lattice.North = north;
            columns = (east - west) / lattice.ColumnStep;
            rows = (north - south) / lattice.RowStep;
            if (columns > INT32_MAX || rows > INT32_MAX)
                throw std::invalid_argument(first.Name + ": the grids of its lattice span more cells than a lattice holds");
            // A grid alone on its lattice keeps the geotransform it came with.
            geo = members.size() == 1 ? first.Geo : dem::GeoOfTicks(lattice);
            for (const std::size_t i : members) {
                const dem::LatticeTicks& t = grids[i].Ticks;
                // Placed lists the row before the column, the reverse of the BlockRect built for
                // Members below.
                placed.push_back({i, (north - t.North) / lattice.RowStep, (t.West - west) / lattice.ColumnStep, grids[i].Rows,
                                  grids[i].Columns});
            }
        }
        if (!Geographic(first.Datum)) {
            layer.ToLattice = mappingOf ? mappingOf(first.Datum) : PointMapping{};
            if (!layer.ToLattice) throw std::invalid_argument(first.Name + ": no way from its datum to the web grid");
        }
        // A grid on another datum lies some hundreds of metres from where its
        // own coordinates say: its footprint is widened by about a kilometre.
        const double margin = layer.ToLattice ? 0.01 : 0.0;
        double southmost = 90.0;
        for (const std::size_t i : members) {
            const GridInput& g = grids[i];
            const double south = g.Geo.North - g.Rows * g.Geo.RowStep;
            layer.Footprints.push_back(
                {g.Geo.West - margin, south - margin, g.Geo.West + g.Columns * g.Geo.ColumnStep + margin, g.Geo.North + margin});
            // Despite its name this is the distance in degrees from the equator of the nearest
            // member edge, 0 when a grid straddles it: a grid from 10 S to 5 S gives 5.
            // NaturalZoomOfGeographic needs that latitude for its zoom to hold over the whole
            // layer.
            southmost = std::min(southmost, south < 0.0 && g.Geo.North > 0.0 ? 0.0 : std::min(std::abs(south), std::abs(g.Geo.North)));
        }
        layer.NaturalZoom = raster::NaturalZoomOfGeographic(geo.ColumnStep, geo.RowStep, southmost, 256);
        // Must come before placed is moved from. Members follows the same order, so a position in
        // it is the member number that FillMember expects.
        for (const Placed& p : placed)
            layer.Members.push_back({p.Grid, {static_cast<int>(p.Column), static_cast<int>(p.Row), p.Columns, p.Rows}});
        const auto lattice = std::make_shared<LatticeLayer>(cache, std::move(placed));
        // Both functions share ownership of the lattice, and through it the cache, so these live
        // as long as any copy of the layer.
        layer.MemberCells = [lattice](std::size_t member, const raster::BlockRect& window, float* heights,
                                      std::ptrdiff_t stride) { return lattice->FillMember(member, window, heights, stride); };
        layer.Lattice = {geo, static_cast<int>(columns), static_cast<int>(rows),
                         [lattice](const raster::BlockRect& window, float* heights, std::ptrdiff_t stride) {
                             return lattice->Fill(window, heights, stride);
                         }};
        int rank = INT32_MAX;
        for (const std::size_t i : members) rank = std::min(rank, grids[i].Rank);
        // A layer sorts by its lowest member rank, then by its earliest grid in the input. No grid
        // is in two groups, so the second key leaves no ties.
        built.push_back({rank, *std::min_element(members.begin(), members.end()), std::move(layer)});
    }
    std::stable_sort(built.begin(), built.end(),
                     [](const Built& a, const Built& b) { return std::tie(a.Rank, a.First) < std::tie(b.Rank, b.First); });
    std::vector<TerrainLayer> layers;
    for (Built& b : built) layers.push_back(std::move(b.Layer));
    return layers;
}

}  // namespace korvale::terrain
