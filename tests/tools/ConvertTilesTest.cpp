// korvale-convert --tiles against the readers and programs a web map's
// maker would use: the pmtiles package under node, GDAL's MBTiles driver,
// gdalwarp -r bilinear onto the same tiles; the lower zooms against the means
// of their children, the finer product and the newer survey where inputs
// overlap, and the same bytes on any number of threads.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
#include "raster/HeightCodec.h"
#include "raster/WebMercator.h"
#include "rasterfixture/RasterFixture.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"
#include "tiles/ImageCodec.h"
#include "tilespeer/TilesPeers.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;
using raster::HeightEncoding;

RunResult Convert(const std::vector<std::string>& args, const fs::path& dir)
{
    return RunProgram("korvale-convert", args, dir);
}

// A zip of GSI's packing written by demgen: tiles of mesh 5238-74.
fs::path Zip(const TempDir& dir, const std::string& product, const std::string& tiles, const std::string& seed,
             const std::string& date = "20161001", const std::string& sea = "0.3")
{
    const fs::path out = dir / (product + "-" + tiles + "-" + seed + "-" + date);
    fs::create_directories(out);
    std::vector<std::string> args = {"zip", "--product", product, "--code", product.rfind("DEM10", 0) == 0 ? "5238" : "523874",
                                     "--seed", seed, "--sea", sea, "--date", date, "-o", out.string()};
    if (!tiles.empty()) args.insert(args.begin() + 5, {"--tiles", tiles});
    const RunResult run = RunProgram("demgen", args, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    for (const auto& entry : fs::directory_iterator(out)) return entry.path();
    return {};
}

// A tile folder's tiles: "z/x/y" -> the file's bytes.
std::map<std::string, std::string> FolderTiles(const fs::path& root)
{
    std::map<std::string, std::string> tiles;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename() == "metadata.json") continue;
        const fs::path rel = fs::relative(entry.path(), root);
        tiles[rel.parent_path().generic_string() + "/" + rel.stem().string()] = ReadFileBytes(entry.path());
    }
    return tiles;
}

// The heights of a terrain tile's picture (alpha 0 or GSI's code: NaN).
std::vector<double> Heights(const std::string& bytes, HeightEncoding encoding)
{
    const tiles::Image image = bytes.rfind("\x89PNG", 0) == 0 ? tiles::DecodePng(bytes) : tiles::DecodeWebp(bytes);
    std::vector<double> heights;
    for (std::size_t i = 0; i < image.Pixels.size(); i += static_cast<std::size_t>(image.Channels)) {
        const std::uint8_t* p = image.Pixels.data() + i;
        heights.push_back(image.Channels == 4 && p[3] == 0 ? std::nan("") : raster::Decode(encoding, {p[0], p[1], p[2]}));
    }
    return heights;
}

raster::TileId TileOfName(const std::string& name)
{
    raster::TileId t;
    char slash;
    std::istringstream in(name);
    in >> t.Zoom >> slash >> t.X >> slash >> t.Y;
    return t;
}

TEST(ConvertTiles, ThePmtilesPackageReadsTheArchiveAndItsTilesAreTheFolders)
{
    if (!HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    const TempDir dir;
    const fs::path zip = Zip(dir, "DEM5A", "00,01,10,11", "5");
    for (const fs::path& out : {dir / "t.pmtiles", dir / "folder"}) {
        const RunResult run = Convert({"--tiles", out.string(), "--zoom", "9-15", "--tile-size", "256", zip.string()}, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
    }
    const std::vector<std::string> lines = NodePeer({"dump", (dir / "t.pmtiles").string()});
    const auto header = PeerFacts(lines, "header");
    EXPECT_EQ(header.at("minZoom"), "9");
    EXPECT_EQ(header.at("maxZoom"), "15");
    EXPECT_EQ(header.at("tileType"), "4");  // WebP
    const auto metadata = PeerFacts(lines, "metadata");
    EXPECT_EQ(metadata.at("encoding"), "\"terrarium\"");
    EXPECT_EQ(metadata.at("format"), "\"webp\"");

    const std::map<std::string, std::string> folder = FolderTiles(dir / "folder");
    const std::map<std::string, std::string> archive = DumpedTiles(lines);
    EXPECT_EQ(archive, folder);
    std::set<int> zooms;
    for (const auto& [name, bytes] : archive) {
        zooms.insert(TileOfName(name).Zoom);
        const tiles::Image image = tiles::DecodeWebp(bytes);
        EXPECT_EQ(image.Width, 256);
        EXPECT_EQ(image.Height, 256);
    }
    EXPECT_EQ(zooms, (std::set<int>{9, 10, 11, 12, 13, 14, 15}));
}

TEST(ConvertTiles, AnyNumberOfJobsGivesTheSameBytes)
{
    const TempDir dir;
    const fs::path zip5 = Zip(dir, "DEM5A", "00,01,10,11,22", "5");
    const fs::path zip10 = Zip(dir, "DEM10B", "74", "9");
    for (const char* name : {"t.pmtiles", "t.mbtiles"}) {
        SCOPED_TRACE(name);
        std::string first;
        for (const char* jobs : {"1", "8"}) {
            fs::create_directories(dir / jobs);
            const fs::path out = dir / jobs / name;  // one name: the set is named after it
            const RunResult run =
                Convert({"--tiles", out.string(), "--zoom", "8-15", "--jobs", jobs, zip10.string(), zip5.string()}, dir.Path());
            ASSERT_EQ(run.Status, 0) << run.Err;
            if (first.empty())
                first = ReadFileBytes(out);
            else
                EXPECT_TRUE(ReadFileBytes(out) == first) << "--jobs " << jobs;
        }
    }
}

TEST(ConvertTiles, GdalsMbtilesDriverOpensTheSetWithItsBounds)
{
    const TempDir dir;
    const fs::path zip = Zip(dir, "DEM5A", "00,01,10,11", "5");
    const RunResult run = Convert({"--tiles", "t.mbtiles", "--zoom", "10-15", "--encoding", "terrain-rgb", zip.string()}, dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    const GdalRaster gdal = ReadWithGdal(dir / "t.mbtiles", "MBTiles", false);
    EXPECT_EQ(gdal.Driver, "MBTiles");
    EXPECT_EQ(gdal.Epsg, 3857);
    const RunResult info = RunPeer("gdalinfo", {"-mdd", "all", (dir / "t.mbtiles").string()}, dir.Path(), {"LC_ALL=C"});
    ASSERT_EQ(info.Status, 0) << info.Err;
    // Tiles 00, 01, 10 and 11 of mesh 5238-74: 30" x 45" each.
    const std::size_t at = info.Out.find("bounds=");
    ASSERT_NE(at, std::string::npos) << info.Out;
    std::istringstream bounds(info.Out.substr(at + 7));
    bounds.imbue(std::locale::classic());
    double west, south, east, north;
    char comma;
    bounds >> west >> comma >> south >> comma >> east >> comma >> north;
    EXPECT_NEAR(west, 138.5, 1e-9);
    EXPECT_NEAR(south, 35.25, 1e-9);
    EXPECT_NEAR(east, 138.5 + 1.5 / 60, 1e-9);
    EXPECT_NEAR(north, 35.25 + 1.0 / 60, 1e-9);
    EXPECT_NE(info.Out.find("format=webp"), std::string::npos);
    EXPECT_NE(info.Out.find("maxzoom=15"), std::string::npos);
    // The driver's raster starts at the bounds' north-west corner.
    EXPECT_NEAR(gdal.Geo[0], raster::MercatorX(west), 1e-3);
    EXPECT_NEAR(gdal.Geo[3], raster::MercatorY(north), 1e-3);
}

// Decoded heights of the top zoom against gdalwarp -r bilinear onto each
// tile's bounds and size, over GDAL's reading of the same raster: a
// geographic and a projected GeoTIFF, and the mosaic of a zip of XML tiles as
// --merge writes it.
TEST(ConvertTiles, HeightsAgreeWithGdalwarpWithinOneStep)
{
    const TempDir dir;
    LandscapeOptions geographic;
    geographic.Columns = 300;
    geographic.Rows = 220;
    geographic.Seed = 31;
    geographic.Geo = {139.74, 1.0 / 9000.0, 35.70, 1.0 / 9000.0};
    LandscapeOptions projected = geographic;
    projected.Seed = 37;
    projected.Geo = {-12000.0, 10.0, -30000.0, 10.0};  // JGD2011 zone IX, around 35.73 N 139.7 E
    const fs::path zip = Zip(dir, "DEM5A", "00,01,10,11", "5");
    ASSERT_EQ(Convert({"--merge", "merged.tif", zip.string()}, dir.Path()).Status, 0);
    const struct {
        const char* Name;
        fs::path Tif;
        HeightEncoding Encoding;
        const char* EncodingName;
    } cases[] = {
        {"EPSG:4326, Terrarium", WriteGeoTiff(dir, "geographic", Landscape(geographic), "EPSG:4326"), HeightEncoding::Terrarium, "terrarium"},
        {"EPSG:6677, Terrain-RGB", WriteGeoTiff(dir, "projected", Landscape(projected), "EPSG:6677"), HeightEncoding::TerrainRgb, "terrain-rgb"},
        {"XML tiles, GSI", dir / "merged.tif", HeightEncoding::Gsi, "gsi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const fs::path out = dir / (c.Tif.stem().string() + "-tiles");
        const RunResult run = Convert({"--tiles", out.string(), "--tile-size", "256", "--zoom", "15-15", "--encoding", c.EncodingName,
                                       "--tile-format", "png", "--nodata-alpha", c.Tif.string()},
                                      dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        const auto tiles = FolderTiles(out);
        ASSERT_GE(tiles.size(), 4u);
        const double step = raster::RangeOf(c.Encoding).Step;
        std::size_t compared = 0, far = 0, onlyTheirs = 0, onlyOurs = 0;
        for (const auto& [name, bytes] : tiles) {
            const raster::TileId t = TileOfName(name);
            const raster::MercatorBox m = raster::TileBoundsMetres(t);
            RunTool(dir, "gdalwarp",
                    {"-q", "-overwrite", "-t_srs", "EPSG:3857", "-te", Number(m.West), Number(m.South), Number(m.East),
                     Number(m.North), "-ts", "256", "256", "-r", "bilinear", "-et", "0", "-ot", "Float32", "-srcnodata", "-9999",
                     "-dstnodata", "-9999", c.Tif.string(), "warped.tif"});
            const GdalRaster theirs = ReadWithGdal(dir / "warped.tif");
            const std::vector<double> ours = Heights(bytes, c.Encoding);
            ASSERT_EQ(ours.size(), theirs.Values.size());
            for (std::size_t i = 0; i < ours.size(); ++i) {
                const bool a = !std::isnan(ours[i]), b = theirs.Values[i] != -9999.0f;
                if (a && b) {
                    ++compared;
                    far += std::abs(ours[i] - theirs.Values[i]) > step;
                } else {
                    onlyTheirs += b;
                    onlyOurs += a;
                }
            }
        }
        std::printf("%s: %zu pixels compared, %zu more than a step apart, %zu only gdalwarp's, %zu only ours\n", c.Name,
                    compared, far, onlyTheirs, onlyOurs);
        EXPECT_GT(compared, 20000u);
        EXPECT_EQ(far, 0u);
        EXPECT_EQ(onlyTheirs, 0u);
        // gdalwarp leaves a pixel empty when the cell under its centre has
        // none; here the cells beside it that have a value give it one.
        EXPECT_LT(onlyOurs, compared / 50);
    }
}

// Each pixel of a lower zoom is the mean in metres of the 2 x 2 pixels below
// it that have a value, so its decoded height is within a step of the mean of
// theirs (both rounded once).
TEST(ConvertTiles, LowerZoomsAreTheMeansOfTheirChildren)
{
    const TempDir dir;
    const fs::path zip = Zip(dir, "DEM5B", "00,01,10,11,12,21", "11");
    const RunResult run =
        Convert({"--tiles", "tiles", "--zoom", "11-15", "--tile-size", "256", "--tile-format", "png", "--nodata-alpha", zip.string()},
                dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto tiles = FolderTiles(dir / "tiles");
    const double step = raster::RangeOf(HeightEncoding::Terrarium).Step;
    std::size_t parents = 0, pixels = 0;
    for (const auto& [name, bytes] : tiles) {
        const raster::TileId t = TileOfName(name);
        if (t.Zoom == 15) continue;
        ++parents;
        const std::vector<double> parent = Heights(bytes, HeightEncoding::Terrarium);
        std::vector<double> sum(parent.size(), 0.0), count(parent.size(), 0.0);
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const auto child = tiles.find(std::to_string(t.Zoom + 1) + "/" + std::to_string(2 * t.X + dx) + "/" +
                                              std::to_string(2 * t.Y + dy));
                if (child == tiles.end()) continue;
                const std::vector<double> h = Heights(child->second, HeightEncoding::Terrarium);
                for (int r = 0; r < 256; ++r)
                    for (int c = 0; c < 256; ++c) {
                        const double v = h[static_cast<std::size_t>(r * 256 + c)];
                        if (std::isnan(v)) continue;
                        const std::size_t p = static_cast<std::size_t>((dy * 128 + r / 2) * 256 + dx * 128 + c / 2);
                        sum[p] += v;
                        count[p] += 1;
                    }
            }
        for (std::size_t p = 0; p < parent.size(); ++p) {
            ASSERT_EQ(std::isnan(parent[p]), count[p] == 0) << name << " pixel " << p;
            if (count[p] == 0) continue;
            ++pixels;
            ASSERT_NEAR(parent[p], sum[p] / count[p], step) << name << " pixel " << p;
        }
    }
    EXPECT_GE(parents, 4u);
    EXPECT_GT(pixels, 5000u);
}

// The heights of a tile folder made of the inputs at zoom 15.
std::map<std::string, std::vector<double>> TilesOf(const TempDir& dir, const std::string& name, const std::vector<fs::path>& inputs)
{
    std::vector<std::string> args{"--tiles", name, "--zoom", "15-15", "--tile-size", "256", "--tile-format", "png", "--nodata-alpha"};
    for (const fs::path& p : inputs) args.push_back(p.string());
    const RunResult r = Convert(args, dir.Path());
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::map<std::string, std::vector<double>> heights;
    for (const auto& [tile, bytes] : FolderTiles(dir / name)) heights[tile] = Heights(bytes, HeightEncoding::Terrarium);
    return heights;
}

bool SameHeights(const std::map<std::string, std::vector<double>>& a, const std::map<std::string, std::vector<double>>& b)
{
    if (a.size() != b.size()) return false;
    for (const auto& [tile, heights] : a) {
        const auto other = b.find(tile);
        if (other == b.end() || other->second.size() != heights.size()) return false;
        for (std::size_t i = 0; i < heights.size(); ++i)
            if (!(heights[i] == other->second[i] || (std::isnan(heights[i]) && std::isnan(other->second[i])))) return false;
    }
    return true;
}

// Where a finer product and a coarser one overlap, each pixel is what the
// finer alone gives it, and elsewhere what the coarser alone gives, whatever
// order the inputs come in.
TEST(ConvertTiles, TheFinerProductWinsPixelByPixel)
{
    const TempDir dir;
    const fs::path fine = Zip(dir, "DEM5A", "00,01,10,11", "5");
    const fs::path coarse = Zip(dir, "DEM10B", "74", "9");
    const auto winner = TilesOf(dir, "fine", {fine});
    const auto loser = TilesOf(dir, "coarse", {coarse});
    const auto both = TilesOf(dir, "both", {coarse, fine});
    EXPECT_TRUE(SameHeights(TilesOf(dir, "reversed", {fine, coarse}), both));
    std::size_t fromFine = 0, fromCoarse = 0;
    for (const auto& [tile, heights] : both) {
        const auto w = winner.find(tile), l = loser.find(tile);
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const bool fineHas = w != winner.end() && !std::isnan(w->second[i]);
            const double expected = fineHas ? w->second[i] : l != loser.end() ? l->second[i] : std::nan("");
            ASSERT_EQ(std::isnan(heights[i]), std::isnan(expected)) << tile << " " << i;
            if (std::isnan(expected)) continue;
            ASSERT_EQ(heights[i], expected) << tile << " " << i;
            ++(fineHas ? fromFine : fromCoarse);
        }
    }
    EXPECT_GT(fromFine, 10000u);
    EXPECT_GT(fromCoarse, 10000u);
}

// Of two surveys of one tile, the newer's cells take the older's place (so
// the older tile's neighbour and the newer tile give the same tiles as all
// three), whatever order they come in.
TEST(ConvertTiles, TheNewerSurveyWins)
{
    const TempDir dir;
    const fs::path older = Zip(dir, "DEM5A", "00,01", "21", "20120401");
    const fs::path olderNeighbour = Zip(dir, "DEM5A", "00", "21", "20120401");
    const fs::path newer = Zip(dir, "DEM5A", "01", "22", "20200401", "0");
    const auto both = TilesOf(dir, "both", {older, newer});
    EXPECT_FALSE(SameHeights(both, TilesOf(dir, "older", {older})));
    EXPECT_TRUE(SameHeights(both, TilesOf(dir, "reversed", {newer, older})));
    EXPECT_TRUE(SameHeights(both, TilesOf(dir, "replaced", {olderNeighbour, newer})));
}

// A sheet on the Tokyo datum reaches the web grid through GSI's grid: each
// pixel's height is the bilinear value, on GDAL's reading of the sheet, at
// the point that cs2cs (with the same grid) gives for the pixel's centre.
TEST(ConvertTiles, ASheetIsSampledWhereTheDatumGridPutsEachPixel)
{
    const TempDir dir;
    const fs::path sheet = SourceDir() / "samples" / "533945.mem";
    const RunResult run = Convert({"--tiles", "tiles", "--zoom", "13-13", "--tile-size", "256", "--tile-format", "png",
                                   "--nodata-alpha", sheet.string()},
                                  dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Err.find("datum transformation Tokyo to JGD2011"), std::string::npos) << run.Err;
    const GdalRaster gdal = ReadWithGdal(sheet, "JDEM");
    const auto tiles = FolderTiles(dir / "tiles");
    ASSERT_FALSE(tiles.empty());
    std::vector<LatLon> centres;
    std::vector<double> ours;
    for (const auto& [name, bytes] : tiles) {
        const raster::TileId t = TileOfName(name);
        const std::vector<double> heights = Heights(bytes, HeightEncoding::Terrarium);
        for (std::size_t i = 37; i < heights.size(); i += 1031) {
            if (std::isnan(heights[i])) continue;
            const double x = t.X * 256.0 + static_cast<double>(i % 256) + 0.5, y = t.Y * 256.0 + static_cast<double>(i / 256) + 0.5;
            centres.push_back({raster::LatitudeOfPixelY(y, 13, 256), raster::LongitudeOfPixelX(x, 13, 256)});
            ours.push_back(heights[i]);
        }
    }
    const std::vector<LatLon> tokyo = Cs2cs("EPSG:6668", "EPSG:4301", centres, ProjDataEntry(DatumDir()));
    ASSERT_EQ(tokyo.size(), centres.size());
    std::size_t compared = 0;
    for (std::size_t k = 0; k < tokyo.size(); ++k) {
        // GDAL's geotransform: cell centres half a step in from the corner.
        const double fx = (tokyo[k].Longitude - gdal.Geo[0]) / gdal.Geo[1] - 0.5;
        const double fy = (tokyo[k].Latitude - gdal.Geo[3]) / gdal.Geo[5] - 0.5;
        const int c = static_cast<int>(std::floor(fx)), r = static_cast<int>(std::floor(fy));
        if (c < 0 || r < 0 || c + 1 >= gdal.Columns || r + 1 >= gdal.Rows) continue;
        const float cells[] = {gdal.At(r, c), gdal.At(r, c + 1), gdal.At(r + 1, c), gdal.At(r + 1, c + 1)};
        if (std::any_of(std::begin(cells), std::end(cells), [](float v) { return v <= -999.0f; })) continue;  // sea
        const double ax = fx - c, ay = fy - r;
        const double expected = (1 - ax) * (1 - ay) * cells[0] + ax * (1 - ay) * cells[1] + (1 - ax) * ay * cells[2] + ax * ay * cells[3];
        EXPECT_NEAR(ours[k], expected, raster::RangeOf(HeightEncoding::Terrarium).Step) << centres[k].Latitude << " " << centres[k].Longitude;
        ++compared;
    }
    EXPECT_GT(compared, 100u);
}

TEST(ConvertTiles, OptionsOutOfRangeAreUsageErrors)
{
    const TempDir dir;
    const struct {
        std::vector<std::string> Args;
        const char* Says;
    } cases[] = {
        {{"--tiles", "t.pmtiles", "--zoom", "15-9"}, "--zoom"},
        {{"--tiles", "t.pmtiles", "--zoom", "27"}, "--zoom"},
        {{"--tiles", "t.pmtiles", "--tile-size", "300"}, "--tile-size"},
        {{"--tiles", "t.pmtiles", "--encoding", "mapbox"}, "--encoding"},
        {{"--tiles", "t.pmtiles", "--tile-format", "jpg"}, "--tile-format"},
        {{"--zoom", "5-10"}, "--tiles OUT"},
        {{"--nodata-alpha"}, "--tiles OUT"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.Args;
        args.push_back((SourceDir() / "samples" / "533945.mem").string());
        const RunResult run = Convert(args, dir.Path());
        EXPECT_EQ(run.Status, 2) << c.Args[0];
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
    EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

// Every file below root by its path there: "z/x/y.webp", "metadata.json".
std::map<std::string, std::string> TreeOf(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) tree[fs::relative(entry.path(), root).generic_string()] = ReadFileBytes(entry.path());
    return tree;
}

// What a tile set at out is, file or folder.
std::map<std::string, std::string> SetBytes(const fs::path& out)
{
    if (fs::is_directory(out)) return TreeOf(out);
    return {{"", ReadFileBytes(out)}};
}

// The zoom each part says the set is cut at ("cut at zoom Z"), one per part.
std::vector<int> CutZooms(const std::string& err)
{
    std::vector<int> zooms;
    const std::string mark = "cut at zoom ";
    for (std::size_t at = err.find(mark); at != std::string::npos; at = err.find(mark, at + 1))
        zooms.push_back(std::stoi(err.substr(at + mark.size())));
    return zooms;
}

// The inputs of the shard tests: a 10 m tile beneath 5 m tiles, so that
// both products meet in the lower zooms.
struct ShardInputs {
    fs::path Fine, Coarse;
};

ShardInputs ShardData(const TempDir& dir)
{
    return {Zip(dir, "DEM5A", "00,01,10,11,22,23", "5"), Zip(dir, "DEM10B", "74", "9")};
}

// The shards of a set run side by side by GNU parallel and joined, against
// one run: every container, 1 to 5 parts, the PATHs in either order, --jobs
// varied, zooms whose lowest lies below the zoom the set is cut at (those
// levels joined from the parts' heights) and at it (nothing joined), parts
// that own nothing. The joined set is the one run's, byte for byte.
TEST(ConvertTiles, ShardsJoinedAreOneRunByteForByte)
{
    const TempDir dir;
    const ShardInputs in = ShardData(dir);
    const std::vector<std::string> forwards = {in.Coarse.string(), in.Fine.string()};
    const std::vector<std::string> backwards = {in.Fine.string(), in.Coarse.string()};
    const std::string convert = (BinDir() / "korvale-convert").string();
    struct Case {
        const char* Out;  // the set's name: the joined set is named after it too
        int Parts;
        const char* Jobs;
        const char* Zooms;
        bool Joined;      // zooms below the cut made by the join
        std::vector<std::string> Options;
    };
    const Case cases[] = {
        {"t.pmtiles", 1, "2", "8-15", true, {}},
        {"t.pmtiles", 3, "4", "8-15", true, {}},
        {"t.mbtiles", 2, "1", "8-15", true, {}},
        {"t.mbtiles", 5, "3", "15", false, {}},
        {"folder", 5, "2", "5-15", true, {"--tile-size", "256", "--encoding", "gsi"}},
        {"folder", 3, "1", "14-15", false, {"--nodata-alpha"}},
        {"t.mbtiles", 5, "2", "8-10", true, {"--tile-format", "png"}},  // more parts than tiles at the cut
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = std::to_string(++n);
        SCOPED_TRACE(name + ": " + c.Out + ", " + std::to_string(c.Parts) + " parts, zooms " + c.Zooms);
        fs::create_directories(dir / name / "one");
        fs::create_directories(dir / name / "parts");
        std::vector<std::string> one = {"--tiles", name + "/one/" + c.Out, "--zoom", c.Zooms};
        one.insert(one.end(), c.Options.begin(), c.Options.end());
        one.insert(one.end(), forwards.begin(), forwards.end());
        const RunResult whole = Convert(one, dir.Path());
        ASSERT_EQ(whole.Status, 0) << whole.Err;

        std::vector<std::string> args = {"--halt", "never", "--jobs", "4", convert, "--progress", "line", "--shard",
                                         "{}/" + std::to_string(c.Parts), "--jobs", c.Jobs, "--tiles", name + "/parts/{}",
                                         "--zoom", c.Zooms};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const std::vector<std::string>& paths = n % 2 ? backwards : forwards;
        args.insert(args.end(), paths.begin(), paths.end());
        args.push_back(":::");
        for (int k = 1; k <= c.Parts; ++k) args.push_back(std::to_string(k));
        const RunResult shards = RunPeer("parallel", args, dir.Path());
        ASSERT_EQ(shards.Status, 0) << shards.Err;
        const std::vector<int> cuts = CutZooms(shards.Err);
        ASSERT_EQ(cuts.size(), static_cast<std::size_t>(c.Parts)) << shards.Err;
        EXPECT_EQ(std::count(cuts.begin(), cuts.end(), cuts.front()), c.Parts) << shards.Err;
        EXPECT_EQ(cuts.front() > std::stoi(c.Zooms), c.Joined) << shards.Err;
        // More parts than tiles at the cut: some own nothing, and are parts all the same.
        if (std::string(c.Zooms) == "8-10") {
            EXPECT_NE(shards.Err.find(": 0 tiles"), std::string::npos) << shards.Err;
        }

        // The parts given in reverse: the join finds their order itself.
        std::vector<std::string> join = {"--join", name + "/" + c.Out};
        for (int k = c.Parts; k >= 1; --k) join.push_back(name + "/parts/" + std::to_string(k));
        const RunResult joined = Convert(join, dir.Path());
        ASSERT_EQ(joined.Status, 0) << joined.Err;
        EXPECT_TRUE(SetBytes(dir / name / c.Out) == SetBytes(dir / name / "one" / c.Out));
    }
    // The pmtiles package reads the joined archive as the one run's.
    if (!HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    const std::vector<std::string> lines = NodePeer({"dump", (dir / "2" / "t.pmtiles").string()});
    const auto header = PeerFacts(lines, "header");
    EXPECT_EQ(header.at("minZoom"), "8");
    EXPECT_EQ(header.at("maxZoom"), "15");
    EXPECT_EQ(PeerFacts(lines, "metadata").at("name"), "\"t\"");
    std::set<int> zooms;
    for (const std::string& line : lines)
        if (line.rfind("tile ", 0) == 0) zooms.insert(std::stoi(line.substr(5)));
    EXPECT_EQ(zooms, (std::set<int>{8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(lines, NodePeer({"dump", (dir / "2" / "one" / "t.pmtiles").string()}));
}

// What --join refuses before it writes anything (exit 2): parts of different
// runs, a part missing or given twice, a file that is no part, the set on one
// of its parts; a part cut short is an error of its own (exit 1).
TEST(ConvertTiles, APartIsTheSameBytesForAnyNumberOfJobs)
{
    const TempDir dir;
    const ShardInputs in = ShardData(dir);
    std::string first;
    for (const char* jobs : {"1", "6"}) {
        SCOPED_TRACE(std::string("--jobs ") + jobs);
        // One name in two folders: the name is in the part.
        const std::string part = std::string("jobs-") + jobs + "/part";
        fs::create_directories(dir / (std::string("jobs-") + jobs));
        const RunResult run = Convert({"--tiles", part, "--shard", "2/3", "--zoom", "8-15", "--jobs", jobs,
                                       in.Coarse.string(), in.Fine.string()},
                                      dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::string bytes = ReadFileBytes(dir / part);
        ASSERT_FALSE(bytes.empty());
        if (first.empty())
            first = bytes;
        else
            EXPECT_TRUE(bytes == first);
    }
}

TEST(ConvertTiles, JoinRefusesPartsThatAreNotOneRunsWhole)
{
    const TempDir dir;
    const ShardInputs in = ShardData(dir);
    const auto shard = [&](const std::string& part, const std::string& zooms) {
        const RunResult run =
            Convert({"--shard", part, "--tiles", "p" + zooms + "-" + part.substr(0, 1) + "of" + part.substr(2), "--zoom", zooms,
                     in.Fine.string(), in.Coarse.string()},
                    dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
    };
    for (const char* part : {"1/2", "2/2", "1/3", "2/3"}) shard(part, "8-15");
    shard("2/2", "9-15");
    ASSERT_EQ(Convert({"--tiles", "whole.pmtiles", "--zoom", "8-15", in.Fine.string()}, dir.Path()).Status, 0);
    const std::string bytes = ReadFileBytes(dir / "p8-15-2of2");
    WriteFileBytes(dir / "cut", bytes.substr(0, bytes.size() / 2));
    const struct {
        std::vector<std::string> Parts;
        const char* Says;
        int Status;
    } cases[] = {
        {{"p8-15-1of2"}, "part 2 of 2 is missing; a set is joined of all its parts", 2},
        {{"p8-15-1of2", "p8-15-2of2", "p8-15-1of2"}, "p8-15-1of2: part 1 of 2 again (also p8-15-1of2)", 2},
        {{"p8-15-1of2", "p8-15-2of3"}, "p8-15-2of3: a part of another run than p8-15-1of2", 2},
        {{"p8-15-1of2", "p9-15-2of2"}, "p9-15-2of2: a part of another run than p8-15-1of2", 2},
        {{"p8-15-1of2", "whole.pmtiles"}, "whole.pmtiles: not a part of a tile set (a shard's --tiles output)", 2},
        {{"whole.pmtiles", "p8-15-1of2"}, "whole.pmtiles: not a part of a tile set (a shard's --tiles output)", 2},
        {{"p8-15-1of2", "cut"}, "cut: is a damaged part of a sharded tile set", 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--join", "joined.mbtiles"};
        args.insert(args.end(), c.Parts.begin(), c.Parts.end());
        const RunResult run = Convert(args, dir.Path());
        EXPECT_EQ(run.Status, c.Status) << c.Says;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
        EXPECT_FALSE(fs::exists(dir / "joined.mbtiles")) << c.Says;
    }
    const RunResult onPart = Convert({"--join", "p8-15-2of2", "p8-15-1of2", "p8-15-2of2"}, dir.Path());
    EXPECT_EQ(onPart.Status, 2);
    EXPECT_NE(onPart.Err.find("p8-15-2of2: is one of the parts; not replaced"), std::string::npos) << onPart.Err;
    EXPECT_TRUE(ReadFileBytes(dir / "p8-15-2of2") == bytes);
    // A mosaic's part is no part of a tile set.
    const RunResult mosaic = Convert({"--shard", "1/2", "--merge", "m.part", in.Fine.string()}, dir.Path());
    ASSERT_EQ(mosaic.Status, 0) << mosaic.Err;
    const RunResult mixed = Convert({"--join", "joined.mbtiles", "p8-15-1of2", "m.part"}, dir.Path());
    EXPECT_EQ(mixed.Status, 2);
    EXPECT_NE(mixed.Err.find("m.part: not a part of a tile set"), std::string::npos) << mixed.Err;
    EXPECT_FALSE(fs::exists(dir / "joined.mbtiles"));
}

TEST(ConvertTiles, AGeoTiffGoesIntoTilesOnly)
{
    const TempDir dir;
    LandscapeOptions o;
    o.Geo = {139.74, 1.0 / 9000.0, 35.70, 1.0 / 9000.0};
    const fs::path tif = WriteGeoTiff(dir, "dem", Landscape(o), "EPSG:4326");
    const RunResult listing = Convert({"--txt", "--output-dir", "out", tif.string()}, dir.Path());
    EXPECT_EQ(listing.Status, 1);
    EXPECT_NE(listing.Err.find(tif.string() + ": a GeoTIFF is read for --tiles and relief maps of each input only"), std::string::npos) << listing.Err;
}

}  // namespace
}  // namespace korvale::test
