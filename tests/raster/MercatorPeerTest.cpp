// Web Mercator against PROJ and GDAL run as the user runs them: points and
// tile corners through cs2cs (EPSG:4326 <-> EPSG:3857), and a tile sampled
// from a geographic grid against gdalwarp -r bilinear onto the same tile.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
#include "raster/HeightCodec.h"
#include "raster/Sampler.h"
#include "raster/WebMercator.h"
#include "rasterfixture/RasterFixture.h"

namespace korvale::test {
namespace {

// cs2cs's output, one "a b z" line per point, as numbers (the C locale's).
std::vector<std::pair<double, double>> Cs2cs(const std::string& from, const std::string& to,
                                             const std::vector<std::pair<double, double>>& points)
{
    const TempDir dir;
    std::string input;
    for (const auto& [a, b] : points) input += Number(a) + " " + Number(b) + "\n";
    WriteFileBytes(dir / "in.txt", input);
    const RunResult run = RunProgram("/bin/sh", {"-c", ProgramOnPath("cs2cs").string() + " -f %.12f " + from + " " + to + " < in.txt"},
                                     dir.Path(), {"LC_ALL=C"});
    if (run.Status != 0) throw std::runtime_error("cs2cs failed: " + run.Err);
    std::vector<std::pair<double, double>> out;
    std::istringstream lines(run.Out);
    lines.imbue(std::locale::classic());
    double a, b, z;
    while (lines >> a >> b >> z) out.push_back({a, b});
    return out;
}

TEST(MercatorPeerTest, PointsAndTileCornersAgreeWithCs2cs)
{
    // cs2cs takes EPSG:4326 as latitude, longitude.
    std::vector<std::pair<double, double>> latLon;
    for (const double lat : {-85.0511, -60.0, -0.5, 0.0, 24.04, 35.681236, 45.52, 85.0511})
        for (const double lon : {-180.0, -77.03, 0.0, 122.93, 139.767125, 153.98, 180.0}) latLon.push_back({lat, lon});
    const auto xy = Cs2cs("EPSG:4326", "EPSG:3857", latLon);
    ASSERT_EQ(xy.size(), latLon.size());
    for (std::size_t i = 0; i < xy.size(); ++i) {
        SCOPED_TRACE(testing::Message() << latLon[i].first << " " << latLon[i].second);
        // A micrometre: the two evaluate the same formula in other ways.
        EXPECT_NEAR(raster::MercatorX(latLon[i].second), xy[i].first, 1e-6);
        EXPECT_NEAR(raster::MercatorY(latLon[i].first), xy[i].second, 1e-6);
    }

    const std::vector<raster::TileId> tiles = {{0, 0, 0}, {5, 28, 12}, {14, 14552, 6451}, {17, 116423, 51603}, {20, 1048575, 0}};
    std::vector<std::pair<double, double>> corners;
    for (const raster::TileId& t : tiles) {
        const raster::MercatorBox m = raster::TileBoundsMetres(t);
        corners.push_back({m.West, m.North});
        corners.push_back({m.East, m.South});
    }
    const auto degrees = Cs2cs("EPSG:3857", "EPSG:4326", corners);
    ASSERT_EQ(degrees.size(), corners.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(testing::Message() << tiles[i].Zoom << "/" << tiles[i].X << "/" << tiles[i].Y);
        const raster::GeoBox d = raster::TileBoundsDegrees(tiles[i]);
        EXPECT_NEAR(d.North, degrees[2 * i].first, 1e-10);
        EXPECT_NEAR(d.West, degrees[2 * i].second, 1e-10);
        EXPECT_NEAR(d.South, degrees[2 * i + 1].first, 1e-10);
        EXPECT_NEAR(d.East, degrees[2 * i + 1].second, 1e-10);
    }
}

// A 10 m grid (0.4") with a coast and holes, sampled at zoom 16 onto tiles
// inside it, astride its north-west corner and over its coast, against
// gdalwarp onto the same tiles.
TEST(MercatorPeerTest, ATileSampledFromAGridAgreesWithGdalwarpBilinear)
{
    const TempDir dir;
    LandscapeOptions o;
    o.Columns = 320;
    o.Rows = 240;
    o.Seed = 13;
    o.Geo = {139.74, 1.0 / 9000.0, 35.70, 1.0 / 9000.0};
    const dem::DemGrid grid = Landscape(o);
    const auto tif = WriteGeoTiff(dir, "dem", grid, "EPSG:4326");
    const raster::GridMosaic mosaic(grid.Geo, grid.Columns, grid.Rows, {{&grid, 0, 0}});
    const raster::SampledLattice lattice{grid.Geo, grid.Columns, grid.Rows, mosaic.Source()};
    const int zoom = 16, size = 256;
    auto tileAt = [&](double longitude, double latitude) {
        return raster::TileId{zoom, static_cast<int>(raster::PixelXOfLongitude(longitude, zoom, 1)),
                              static_cast<int>(raster::PixelYOfLatitude(latitude, zoom, 1))};
    };
    const dem::GeoTransform& g = grid.Geo;
    const struct {
        const char* Name;
        raster::TileId Tile;
    } cases[] = {{"inside", tileAt(g.West + 200 * g.ColumnStep, g.North - 60 * g.RowStep)},
                 {"north-west corner", tileAt(g.West, g.North)},
                 {"coast", tileAt(g.West + 30 * g.ColumnStep, g.North - 215 * g.RowStep)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const raster::MercatorBox m = raster::TileBoundsMetres(c.Tile);
        RunTool(dir, "gdalwarp",
                {"-q", "-overwrite", "-t_srs", "EPSG:3857", "-te", Number(m.West), Number(m.South), Number(m.East),
                 Number(m.North), "-ts", "256", "256", "-r", "bilinear", "-et", "0", "-ot", "Float32", "-srcnodata",
                 "-9999", "-dstnodata", "-9999", tif.string(), "tile.tif"});
        const GdalRaster theirs = ReadWithGdal(dir / "tile.tif");
        std::vector<float> ours(size * size);
        raster::SampleMercator(lattice, zoom, size, {c.Tile.X * size, c.Tile.Y * size, size, size}, ours.data(), size);
        // gdalwarp leaves a pixel empty when the cell under its centre has no
        // value, even where cells beside it have one; here such a pixel gets
        // the mean of those, weighed as always. Every other pixel must agree.
        auto centreCellHasValue = [&](std::size_t i) {
            const int px = c.Tile.X * size + static_cast<int>(i % size), py = c.Tile.Y * size + static_cast<int>(i / size);
            const double lon = raster::LongitudeOfPixelX(px + 0.5, zoom, size);
            const double lat = raster::LatitudeOfPixelY(py + 0.5, zoom, size);
            const int column = static_cast<int>(std::floor((lon - g.West) / g.ColumnStep));
            const int row = static_cast<int>(std::floor((g.North - lat) / g.RowStep));
            return grid.Heights[grid.IndexOf(row, column)] != dem::NoData;
        };
        std::size_t valued = 0, mismatch = 0, besideHoles = 0, far = 0;
        double worst = 0.0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const bool a = ours[i] != dem::NoData, b = theirs.Values[i] != -9999.0f;
            valued += a;
            if (a && !b && !centreCellHasValue(i)) {
                ++besideHoles;
                continue;
            }
            if (a != b) {
                ++mismatch;
                continue;
            }
            if (!a) continue;
            const double d = std::abs(ours[i] - theirs.Values[i]);
            worst = std::max(worst, d);
            // Within the finest encoding's step, Terrarium's 1/256 m: both
            // weigh the same four cells, GDAL in float.
            far += d > raster::RangeOf(raster::HeightEncoding::Terrarium).Step;
        }
        std::printf("%s: %zu pixels with a value (%zu where gdalwarp has none), %zu disagree, worst by %g m\n",
                    c.Name, valued, besideHoles, mismatch, worst);
        EXPECT_GT(valued, 1000u);
        EXPECT_EQ(mismatch, 0u);
        EXPECT_EQ(far, 0u) << "worst by " << worst;
    }
}

}  // namespace
}  // namespace korvale::test
