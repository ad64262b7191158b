// korvale-convert --relief run as a user runs it: its maps of a projected
// GeoTIFF against gdaldem's of the same file, the maps of a mosaic's inputs
// against the map of the mosaic (no seam), --crs maps against gdaldem on
// gdalwarp's output, cells without a value around holes, what the files say
// of themselves (bands, colours, nodata, overviews), and the options refused.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
#include "raster/WebMercator.h"
#include "rasterfixture/RasterFixture.h"
#include "tiles/ImageCodec.h"
#include "tilespeer/TilesPeers.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

// Arguments go through unchanged. Tests pass relative names such as plane.tif and later open them
// under dir, so dir has to be the directory the program runs in.
RunResult Convert(const std::vector<std::string>& args, const fs::path& dir)
{
    return RunProgram("korvale-convert", args, dir);
}

// Returns nothing because ASSERT_EQ needs a void function. A failure leaves this helper alone, not
// the test that called it.
void Peer(const std::string& program, const std::vector<std::string>& args, const fs::path& dir)
{
    const RunResult run = RunPeer(program, args, dir);
    ASSERT_EQ(run.Status, 0) << program << ": " << run.Err;
}

// Four 5 m tiles (a 2 x 2 block of mesh 5238-74) with a third of sea, by demgen.
fs::path FourTiles(const TempDir& dir)
{
    // Checked with EXPECT, not ASSERT, because the function returns a path and an ASSERT can only
    // stand in a void one.
    const RunResult run = RunProgram("demgen",
                                     {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00,01,10,11",
                                      "--seed", "5", "--sea", "0.3", "-o", dir.Path().string()},
                                     dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The name has to match what demgen writes for this product and mesh.
    // OwnMapsAreTheSameBytesOnAnyNumberOfThreads spells the same name out again.
    return dir / "FG-GML-5238-74-DEM5A.zip";
}

// The heights of the four tiles warped to plane zone IX: a projected DEM with
// sea and the warp's margins as nodata.
fs::path ProjectedHeights(const TempDir& dir)
{
    // The zip stays in dir beside plane.tif, and a test may go on to use both as inputs.
    const fs::path zip = FourTiles(dir);
    const RunResult run = Convert({"--merge", "plane.tif", "--crs", "EPSG:6677", zip.string()}, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    return dir / "plane.tif";
}

// A DEM of GDAL's ASCII grid format turned into a GeoTIFF in EPSG:6677, 5 m cells.
fs::path AsciiDem(const TempDir& dir, const std::string& name, const std::vector<std::vector<double>>& rows, double noData)
{
    const fs::path asc = dir / (name + ".asc");
    {
        // The inner block closes the stream, so the whole file is on disk before gdal_translate
        // opens it.
        std::ofstream out(asc);
        // Under a global locale with digit grouping or a decimal comma, 1000 could be written as
        // 1,000, which the grid format does not read. The classic locale rules that out.
        out.imbue(std::locale::classic());
        // The column count comes from the first row, so rows must not be empty and all must be of
        // one length. The first row is the northernmost, while the corner given is the
        // south-western one.
        out << "ncols " << rows.front().size() << "\nnrows " << rows.size()
            << "\nxllcorner -20000\nyllcorner -30000\ncellsize 5\nNODATA_value " << noData << "\n";
        for (const auto& row : rows) {
            for (double v : row) out << v << ' ';
            out << '\n';
        }
    }
    // An ASCII grid names no CRS; -a_srs only labels the cells with one and does not resample
    // them, so rows and columns stay as the test laid them out.
    Peer("gdal_translate", {"-q", "-a_srs", "EPSG:6677", "-ot", "Float32", asc.string(), (dir / (name + ".tif")).string()},
         dir.Path());
    return dir / (name + ".tif");
}

// How two maps of the same lattice agree: cells without a value in the same
// places, and the rest within a step.
struct Agreement {
    // NoDataDiffers counts cells where just one of the maps has a value. Compared counts those
    // where both have one, and Within is the part of these no further apart than the step.
    std::size_t Cells = 0, NoDataDiffers = 0, Compared = 0, Within = 0;
    double Largest = 0.0;
};

// On maps of different size the result stays all zeros. The callers' check that Compared exceeds a
// third of Cells then fails as well (0 > 0), where a check of the share within a step alone would
// pass as 0 of 0.
Agreement Compare(const GdalRaster& ours, const GdalRaster& peer, double step, bool roundPeer)
{
    Agreement a;
    EXPECT_EQ(ours.Columns, peer.Columns);
    EXPECT_EQ(ours.Rows, peer.Rows);
    if (ours.Values.size() != peer.Values.size()) return a;
    for (std::size_t i = 0; i < ours.Values.size(); ++i) {
        ++a.Cells;
        // Each map is tested against its own nodata value, since the two may mark empty cells
        // differently: our byte slope uses 255, gdaldem's float slope -9999.
        const bool oursNone = ours.HasNoData && ours.Values[i] == ours.NoData;
        const bool peerNone = peer.HasNoData && peer.Values[i] == peer.NoData;
        if (oursNone != peerNone) ++a.NoDataDiffers;
        if (oursNone || peerNone) continue;
        ++a.Compared;
        // Halves round up: a slope of 11.6 degrees becomes 12, so our 13 is one step away and
        // passes, though the unrounded difference is 1.4.
        const double p = roundPeer ? std::floor(peer.Values[i] + 0.5) : peer.Values[i];
        const double d = std::abs(ours.Values[i] - p);
        a.Largest = std::max(a.Largest, d);
        if (d <= step) ++a.Within;
    }
    return a;
}

TEST(ConvertRelief, MapsOfAProjectedDemAreGdaldemsWithinOneStep)
{
    struct Case {
        std::vector<std::string> Ours;  // after --relief
        std::vector<std::string> Gdaldem;
        double Step;     // DN, or degrees for floats
        bool RoundPeer;  // gdaldem's float slope against our whole degrees
    };
    // Each row pairs our options with gdaldem's for the same map, once with the defaults and, for
    // the two hillshades, once with values of its own. Only the byte slope rounds the peer,
    // because gdaldem writes slope as floats.
    const Case cases[] = {
        {{"hillshade"}, {"hillshade"}, 1, false},
        {{"hillshade", "--azimuth", "200", "--altitude", "30", "--z-factor", "2.5"},
         {"hillshade", "-az", "200", "-alt", "30", "-z", "2.5"}, 1, false},
        {{"multihillshade"}, {"hillshade", "-multidirectional"}, 1, false},
        {{"multihillshade", "--altitude", "60", "--z-factor", "3"}, {"hillshade", "-multidirectional", "-alt", "60", "-z", "3"}, 1, false},
        {{"slope"}, {"slope"}, 1, true},
        {{"slope", "--relief-float"}, {"slope"}, 1e-3, false},
    };
    TempDir dir;
    const fs::path dem = ProjectedHeights(dir);
    for (const Case& c : cases) {
        // The index keeps labels apart where a kind occurs twice: hillshade 0 and hillshade 1. The
        // subtraction works because c is a reference into the array, not a copy.
        const std::string label = c.Ours.front() + " " + std::to_string(&c - cases);
        std::vector<std::string> args{"--relief"};
        args.insert(args.end(), c.Ours.begin(), c.Ours.end());
        // The map is named after its input, so each case writes ours/plane.tif again. That gives
        // the case's own map only because changed settings make a map out of date, which the rerun
        // test checks.
        args.insert(args.end(), {"--tif", "--output-dir", (dir / "ours").string(), dem.string()});
        const RunResult run = Convert(args, dir.Path());
        ASSERT_EQ(run.Status, 0) << label << ": " << run.Err;
        std::vector<std::string> peerArgs = c.Gdaldem;
        // Without -compute_edges gdaldem leaves cells at the border and beside nodata empty, and
        // these would all count in NoDataDiffers.
        peerArgs.insert(peerArgs.end(), {"-q", "-compute_edges", dem.string(), (dir / "peer.tif").string()});
        Peer("gdaldem", peerArgs, dir.Path());

        const GdalRaster ours = ReadWithGdal(dir / "ours" / "plane.tif");
        const GdalRaster peer = ReadWithGdal(dir / "peer.tif");
        EXPECT_EQ(ours.Epsg, 6677) << label;
        EXPECT_EQ(ours.Geo, peer.Geo) << label;
        const Agreement a = Compare(ours, peer, c.Step, c.RoundPeer);
        EXPECT_EQ(a.NoDataDiffers, 0u) << label;
        // Sea and the warp's margins leave many cells empty on both sides. Asking for more than a
        // third with values keeps two nearly empty maps from passing as equal.
        EXPECT_GT(a.Compared, a.Cells / 3) << label;
        // gdaldem sums in float and divides by an approximate square root.
        EXPECT_GE(static_cast<double>(a.Within), 0.999 * static_cast<double>(a.Compared))
            << label << ": " << a.Compared - a.Within << " of " << a.Compared << " cells further apart, at most " << a.Largest;
    }
}

// Places each map by its geotransform into one lattice of the first's steps.
std::vector<float> Assembled(const std::vector<GdalRaster>& parts, const GdalRaster& whole)
{
    // No byte map holds -1, so a cell that none of the parts covers stays different from the whole
    // and fails the comparison.
    std::vector<float> cells(whole.Values.size(), -1.0f);
    for (const GdalRaster& p : parts) {
        // The offset is the distance between the western edges in cell widths. The quotient of two
        // doubles may fall just short of a whole number, hence the rounding.
        const long column = std::lround((p.Geo[0] - whole.Geo[0]) / whole.Geo[1]);
        // Geo[5] is negative on a north-up raster, and so is the distance down from the top edge,
        // so the row comes out positive: 100 m further south with a step of -5 gives -100 / -5 =
        // 20.
        const long row = std::lround((p.Geo[3] - whole.Geo[3]) / whole.Geo[5]);
        for (int r = 0; r < p.Rows; ++r)
            for (int c = 0; c < p.Columns; ++c)
                cells[static_cast<std::size_t>(row + r) * static_cast<std::size_t>(whole.Columns) +
                      static_cast<std::size_t>(column + c)] = p.At(r, c);
    }
    return cells;
}

TEST(ConvertRelief, MapsOfAMosaicsInputsMeetWithoutASeam)
{
    // A seam would show where each tile's edge was computed alone; the maps of
    // the tiles put together, of the mosaic (--merge) and of the mosaic's
    // heights as a GeoTIFF are one map.
    TempDir dir;
    const fs::path zip = FourTiles(dir);
    // These heights feed the third way to the map, in which the mosaic is read back as one
    // GeoTIFF.
    ASSERT_EQ(Convert({"--merge", "heights.tif", zip.string()}, dir.Path()).Status, 0);
    for (const char* kind : {"hillshade", "slope", "cs", "openness"}) {
        // Each kind gets a directory of its own because the loop below takes every .tif it finds
        // there as a tile of this kind.
        const fs::path tiles = dir / (std::string("tiles-") + kind);
        RunResult run = Convert({"--relief", kind, "--tif", "--output-dir", tiles.string(), zip.string()}, dir.Path());
        ASSERT_EQ(run.Status, 0) << kind << ": " << run.Err;
        run = Convert({"--relief", kind, "--merge", (dir / "merged.tif").string(), zip.string()}, dir.Path());
        ASSERT_EQ(run.Status, 0) << kind << ": " << run.Err;
        run = Convert({"--relief", kind, "--tif", "--output-dir", (dir / "of-heights").string(), (dir / "heights.tif").string()},
                      dir.Path());
        ASSERT_EQ(run.Status, 0) << kind << ": " << run.Err;

        const GdalRaster merged = ReadWithGdal(dir / "merged.tif");
        std::vector<GdalRaster> parts;
        // The extension is checked because the output directory also holds the run's manifest. The
        // order of the entries does not matter, as Assembled places each part by its geotransform.
        for (const auto& entry : fs::directory_iterator(tiles))
            if (entry.path().extension() == ".tif") parts.push_back(ReadWithGdal(entry.path()));
        ASSERT_EQ(parts.size(), 4u) << kind;
        // Equality is exact here, empty cells included: all three ways run our own code on the
        // same heights, so no tolerance is needed as it is against gdaldem.
        EXPECT_EQ(Assembled(parts, merged), merged.Values) << kind;
        const GdalRaster ofHeights = ReadWithGdal(dir / "of-heights" / "heights.tif");
        EXPECT_EQ(ofHeights.Geo, merged.Geo) << kind;
        EXPECT_EQ(ofHeights.Values, merged.Values) << kind;
        EXPECT_EQ(merged.Epsg, 6668) << kind;
    }
}

// Three 5 m tiles in a row, each an XML file of its own: the first and the
// last are no neighbours of each other.
void TilesInARow(const fs::path& dir)
{
    // The directory must exist first: demgen runs in it and is told to put its files there.
    fs::create_directories(dir);
    for (const char* code : {"52387400", "52387401", "52387402"}) {
        const RunResult run = RunProgram(
            "demgen", {"tile", "--product", "DEM5A", "--code", code, "--seed", "5", "-o", dir.string()}, dir);
        ASSERT_EQ(run.Status, 0) << run.Err;
    }
}

// The status of each input of a run with --progress json, by its tile's
// last two digits.
std::map<std::string, std::string> StatusesOf(const RunResult& run)
{
    // The lines are searched as text, not parsed as JSON. The pattern holds the path as given on
    // the command line, so it only matches runs whose input is the relative directory in.
    std::map<std::string, std::string> statuses;
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);) {
        const auto path = line.find("\"path\":\"in/FG-GML-5238-74-");
        const auto status = line.find("\"status\":\"");
        // Lines that lack either the path or a status are passed over. If a tile is reported more
        // than once, its last status stays.
        if (path == std::string::npos || status == std::string::npos) continue;
        // The path pattern is 26 characters long, so the two after it are the tile's digits, such
        // as 02. The status pattern is 10 long, and the value runs from there to the next quote. A
        // change to either pattern must change its number too.
        statuses[line.substr(path + 26, 2)] = line.substr(status + 10, line.find('"', status + 10) - status - 10);
    }
    return statuses;
}

TEST(ConvertRelief, ARerunRemakesTheMapsOfWhatChangedAndTheirNeighbours)
{
    // A map reads its neighbours' cells: a neighbour changed, the map is
    // out of date; other settings of the map, every map is.
    TempDir dir;
    TilesInARow(dir / "in");
    // Every call writes to the same directory o, so each run meets what the run before it left.
    // The expectations below hold only in the order they stand in.
    const auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = {"--relief", "hillshade", "--tif", "--progress", "json", "--output-dir", "o"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("in");
        const RunResult result = Convert(args, dir.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        return StatusesOf(result);
    };
    using Statuses = std::map<std::string, std::string>;
    const auto all = [](const char* s) { return Statuses{{"00", s}, {"01", s}, {"02", s}}; };
    EXPECT_EQ(run({}), all("converted"));
    EXPECT_EQ(run({}), all("up-to-date"));
    EXPECT_EQ(run({"--azimuth", "200"}), all("converted"));
    EXPECT_EQ(run({"--azimuth", "200"}), all("up-to-date"));
    // The directory now holds maps made with azimuth 200, so going back to the default is a change
    // of settings again, not a return to the first run's maps.
    EXPECT_EQ(run({}), all("converted"));
    // Here -o names a file, the very one TilesInARow wrote, so the tile's content changes in
    // place. Under another name it would be an additional input and not a changed one.
    const fs::path last = dir / "in" / "FG-GML-5238-74-02-DEM5A-20161001.xml";
    const RunResult other = RunProgram(
        "demgen", {"tile", "--product", "DEM5A", "--code", "52387402", "--seed", "9", "-o", last.string()}, dir.Path());
    ASSERT_EQ(other.Status, 0) << other.Err;
    // Tile 02 changed and 01 borders on it, so both are remade. Tile 00 touches only 01, whose
    // heights are as before, so its map stands.
    EXPECT_EQ(run({}), (Statuses{{"00", "up-to-date"}, {"01", "converted"}, {"02", "converted"}}));
}

TEST(ConvertRelief, ShardsOfARunMakeItsMapsAcrossTheirBorders)
{
    // Each part reads the neighbours that other parts convert: the parts
    // joined are the one run, byte for byte.
    TempDir dir;
    TilesInARow(dir / "in");
    for (const char* kind : {"hillshade", "openness"}) {
        SCOPED_TRACE(kind);
        const std::string one = std::string("one-") + kind;
        RunResult run = Convert({"--relief", kind, "--tif", "--output-dir", one, "in"}, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        std::vector<std::string> join = {"--join", std::string("joined-") + kind};
        for (const char* k : {"1", "2"}) {
            const std::string part = std::string("part-") + kind + k;
            // Both shards are given the whole input directory, so each can read the tiles beyond
            // its own part. Each writes to its own directory, for --join to bring together.
            run = Convert({"--relief", kind, "--tif", "--shard", std::string(k) + "/2", "--output-dir", part, "in"},
                          dir.Path());
            ASSERT_EQ(run.Status, 0) << run.Err;
            join.push_back(part);
        }
        run = Convert(join, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::set<std::string> names = NamesIn(dir / one);
        ASSERT_EQ(names.size(), 4u);  // three maps and the manifest
        EXPECT_EQ(NamesIn(dir / (std::string("joined-") + kind)), names);
        // The manifest is among these names, so joining has to reproduce it to the byte as well.
        // EXPECT_TRUE on the comparison keeps a failure from printing whole files.
        for (const std::string& name : names)
            EXPECT_TRUE(ReadFileBytes(dir / (std::string("joined-") + kind) / name) == ReadFileBytes(dir / one / name))
                << name;
    }
}

TEST(ConvertRelief, AMosaicsMapLaysOverlapsDownAsItsHeights)
{
    // Two surveys of one tile: the newer lies over the older in the heights'
    // mosaic, and so in its map, whatever the order of the paths.
    TempDir dir;
    fs::create_directories(dir / "old");
    fs::create_directories(dir / "new");
    // Tile 52387400 comes twice, with another date and another seed, so the two surveys differ in
    // their heights. Tile 52387401 exists only in the old one and gives the mosaic a part without
    // overlap.
    const struct {
        const char* Code;
        const char* Date;
        const char* Seed;
        const char* Dir;
    } tiles[] = {{"52387400", "20100101", "5", "old"}, {"52387401", "20100101", "5", "old"},
                 {"52387400", "20200101", "9", "new"}};
    for (const auto& t : tiles) {
        const RunResult run = RunProgram("demgen",
                                         {"tile", "--product", "DEM5A", "--code", t.Code, "--date", t.Date, "--seed",
                                          t.Seed, "-o", (dir / t.Dir).string()},
                                         dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
    }
    const struct {
        std::vector<std::string> Paths;
        std::string Crs;
    } cases[] = {{{"old", "new"}, ""}, {{"new", "old"}, ""}, {{"old", "new"}, "EPSG:6677"}, {{"new", "old"}, "EPSG:6677"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Paths.front() + " first " + c.Crs);
        std::vector<std::string> heights = {"--merge", "heights.tif"}, map = {"--relief", "hillshade", "--merge", "map.tif"};
        // Both command lines get the same CRS, so the heights and the map lie on one lattice and
        // can be compared cell by cell.
        if (!c.Crs.empty())
            for (std::vector<std::string>* args : {&heights, &map}) args->insert(args->end(), {"--crs", c.Crs});
        heights.insert(heights.end(), c.Paths.begin(), c.Paths.end());
        map.insert(map.end(), c.Paths.begin(), c.Paths.end());
        RunResult run = Convert(heights, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        run = Convert(map, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        // of-heights/heights.tif is still there from the case before, while heights.tif has just
        // been written anew. With --force the map is made again whatever the converter thinks of
        // the old one.
        run = Convert({"--relief", "hillshade", "--force", "--tif", "--output-dir", "of-heights", "heights.tif"}, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        const GdalRaster merged = ReadWithGdal(dir / "map.tif");
        const GdalRaster ofHeights = ReadWithGdal(dir / "of-heights" / "heights.tif");
        EXPECT_EQ(ofHeights.Geo, merged.Geo);
        EXPECT_TRUE(ofHeights.Values == merged.Values);
    }
}

TEST(ConvertRelief, CrsMapsAreGdaldemsOnGdalwarpsOutput)
{
    TempDir dir;
    const fs::path zip = FourTiles(dir);
    ASSERT_EQ(Convert({"--merge", "heights.tif", zip.string()}, dir.Path()).Status, 0);
    // The peer warps the heights first and shades the result. Our map has to follow the same
    // order, because shading depends on the direction of the slopes in the target grid.
    Peer("gdalwarp", {"-q", "-t_srs", "EPSG:6677", "-r", "bilinear", "heights.tif", "warped.tif"}, dir.Path());
    Peer("gdaldem", {"hillshade", "-q", "-compute_edges", "warped.tif", "peer.tif"}, dir.Path());
    const RunResult run = Convert({"--relief", "hillshade", "--crs", "EPSG:6677", "--merge", "ours.tif", zip.string()}, dir.Path());
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The run succeeds and still has to speak of the datum transformation on its error stream, so
    // status 0 alone is not enough.
    EXPECT_NE(run.Err.find("datum transformation"), std::string::npos) << run.Err;
    const GdalRaster ours = ReadWithGdal(dir / "ours.tif");
    const GdalRaster peer = ReadWithGdal(dir / "peer.tif");
    EXPECT_EQ(ours.Epsg, 6677);
    EXPECT_EQ(ours.Geo, peer.Geo);
    const Agreement a = Compare(ours, peer, 1, false);
    EXPECT_EQ(a.NoDataDiffers, 0u);
    EXPECT_GT(a.Compared, a.Cells / 3);
    EXPECT_GE(static_cast<double>(a.Within), 0.999 * static_cast<double>(a.Compared)) << "at most " << a.Largest;
}

TEST(ConvertRelief, NoDataIsNeverAHeight)
{
    // A plane at 1000 m with a hole whose nodata value is far below it: were
    // the hole read as a height, the cells around it would be steep. Every
    // cell with a value is a plane's cell; the hole stays without one.
    std::vector<std::vector<double>> rows(12, std::vector<double>(12, 1000.0));
    // The hole covers rows 4 to 6 and columns 5 to 7. It keeps clear of the border, so it has a
    // full ring of plane cells, and it lies off the diagonal, so a map with rows and columns
    // swapped fails.
    for (int r = 4; r < 7; ++r)
        for (int c = 5; c < 8; ++c) rows[r][c] = -32768.0;
    TempDir dir;
    const fs::path dem = AsciiDem(dir, "holed", rows, -32768.0);
    struct Case {
        const char* Kind;
        int Band;
        float Flat;   // every cell with a value
        float None;   // the hole
    };
    // The nodata value has to be one that the map's real values avoid. Flat ground has slope 0, so
    // slope uses 255. The hillshade of the plane is 1 + 254 x 0.7071 = 180.6, rounded to 181,
    // which leaves 0 free.
    const Case cases[] = {
        {"hillshade", 1, 181, 0},  // 1 + 254 sin 45
        {"multihillshade", 1, 181, 0},
        {"slope", 1, 0, 255},
        {"openness", 1, 128, 0},
        {"cs", 4, 255, 0},  // alpha
        {"cs", 1, 0, 0},    // red, checked against its own first cell below
    };
    for (const Case& c : cases) {
        const fs::path out = dir / (std::string(c.Kind) + std::to_string(c.Band));
        const RunResult run = Convert({"--relief", c.Kind, "--tif", "--output-dir", out.string(), dem.string()}, dir.Path());
        ASSERT_EQ(run.Status, 0) << c.Kind << ": " << run.Err;
        fs::path map = out / "holed.tif";
        // The cs map has four bands, so the one under test is first copied out to a file of its
        // own. The second condition is there for its band 1, which the first would let through.
        if (c.Band != 1 || std::string(c.Kind) == "cs") {
            Peer("gdal_translate", {"-q", "-b", std::to_string(c.Band), map.string(), (out / "band.tif").string()}, dir.Path());
            map = out / "band.tif";
        }
        const GdalRaster m = ReadWithGdal(map);
        // For the red band the table's Flat is not used. The corner cell, which is outside the
        // hole, sets the value, so the test asks that the plane has one colour and not which.
        const float flat = std::string(c.Kind) == "cs" && c.Band == 1 ? m.At(0, 0) : c.Flat;
        for (int r = 0; r < m.Rows; ++r)
            for (int col = 0; col < m.Columns; ++col) {
                const bool hole = r >= 4 && r < 7 && col >= 5 && col < 8;
                EXPECT_EQ(m.At(r, col), hole ? c.None : flat) << c.Kind << " band " << c.Band << " at " << r << ", " << col;
            }
    }
}

TEST(ConvertRelief, FilesSayWhatTheyHold)
{
    TempDir dir;
    const fs::path dem = ProjectedHeights(dir);
    struct Case {
        std::vector<std::string> Args;
        // A case with fewer than four strings leaves the rest null, and the loop that checks them
        // stops at the first null.
        const char* Expect[4];
    };
    const Case cases[] = {
        {{"--relief", "hillshade", "--tif"}, {"\"type\":\"Byte\"", "\"noDataValue\":0", "\"colorInterpretation\":\"Gray\""}},
        {{"--relief", "slope", "--tif"}, {"\"type\":\"Byte\"", "\"noDataValue\":255"}},
        {{"--relief", "slope", "--relief-float", "--tif"}, {"\"type\":\"Float32\"", "\"noDataValue\":-9999"}},
        {{"--relief", "openness", "--radius", "4", "--cog"}, {"\"LAYOUT\":\"COG\"", "\"noDataValue\":0"}},
        {{"--relief", "cs", "--tif"},
         {"\"colorInterpretation\":\"Red\"", "\"colorInterpretation\":\"Green\"", "\"colorInterpretation\":\"Blue\"",
          "\"colorInterpretation\":\"Alpha\""}},
        {{"--relief", "cs", "--cs-metric", "--cog"}, {"\"LAYOUT\":\"COG\"", "\"colorInterpretation\":\"Alpha\""}},
    };
    for (const Case& c : cases) {
        // The number in the name matters after the loop: out0 is read there as the plain hillshade
        // GeoTIFF, so that case must stay the first.
        const fs::path out = dir / ("out" + std::to_string(&c - cases));
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--output-dir", out.string(), dem.string()});
        const RunResult run = Convert(args, dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        const RunResult info = RunPeer("gdalinfo", {"-json", (out / "plane.tif").string()}, dir.Path());
        ASSERT_EQ(info.Status, 0) << info.Err;
        std::string json = info.Out;
        // Blanks and newlines go from the whole text, inside quoted values too, so the layout of
        // gdalinfo's JSON does not matter. In return, the expected strings must be written without
        // blanks.
        json.erase(std::remove_if(json.begin(), json.end(), [](char ch) { return ch == ' ' || ch == '\n'; }), json.end());
        for (const char* expect : c.Expect) {
            if (!expect) break;
            EXPECT_NE(json.find(expect), std::string::npos) << c.Args[1] << ": " << expect;
        }
        EXPECT_NE(json.find("EPSG\\\",6677"), std::string::npos) << c.Args[1];  // in the WKT, quotes escaped
    }
    // The COG holds the GeoTIFF's cells.
    const GdalRaster tif = ReadWithGdal(dir / "out0" / "plane.tif");
    ASSERT_EQ(Convert({"--relief", "hillshade", "--cog", "--output-dir", (dir / "cog").string(), dem.string()}, dir.Path()).Status, 0);
    EXPECT_EQ(ReadWithGdal(dir / "cog" / "plane.tif").Values, tif.Values);
}

// The maps the converter writes itself (bytes, RGBA, floats; of tiles in
// their geographic CRS and of a projected GeoTIFF, per input and as a
// mosaic) are the same bytes on one thread as on several, and leave nothing
// else beside them.
TEST(ConvertRelief, OwnMapsAreTheSameBytesOnAnyNumberOfThreads)
{
    TempDir dir;
    const fs::path dem = ProjectedHeights(dir);
    // This zip was written by FourTiles when ProjectedHeights made the DEM from it.
    const fs::path zip = dir / "FG-GML-5238-74-DEM5A.zip";
    const std::vector<std::string> kinds[] = {{"hillshade"}, {"cs"}, {"slope", "--relief-float"}};
    for (const auto& kind : kinds) {
        std::map<std::string, std::string> first;
        // The run with one job must come first, because it fills the map of bytes that the run
        // with six is compared with.
        for (const std::string jobs : {"1", "6"}) {
            const fs::path out = dir / (kind[0] + "-" + jobs);
            std::vector<std::string> args = {"--relief"};
            args.insert(args.end(), kind.begin(), kind.end());
            std::vector<std::string> each = args, mosaic = args;
            each.insert(each.end(), {"--jobs", jobs, "--tif", "--output-dir", out.string(), dem.string(), zip.string()});
            // The mosaic goes into the same directory as the single maps, so one listing below
            // covers both runs.
            mosaic.insert(mosaic.end(), {"--jobs", jobs, "--merge", (out / "mosaic.tif").string(), zip.string()});
            const RunResult a = Convert(each, dir.Path()), b = Convert(mosaic, dir.Path());
            ASSERT_EQ(a.Status, 0) << a.Err;
            ASSERT_EQ(b.Status, 0) << b.Err;
            const std::set<std::string> names = NamesIn(out);
            for (const std::string& name : names) {
                ASSERT_NE(name.front(), '.') << kind[0] << ": " << name << " left beside the maps";
                // Only the maps are compared here; other files in the directory, such as the
                // manifest, are just checked for a leading dot in their names. A map that the
                // one-job run did not write meets an empty string in first and fails.
                if (name.ends_with(".tif")) {
                    if (jobs == "1")
                        first[name] = ReadFileBytes(out / name);
                    else
                        EXPECT_TRUE(ReadFileBytes(out / name) == first[name]) << kind[0] << ": " << name;
                }
            }
            // The loop above looks only at files that exist, so a missing map would pass it
            // unnoticed. Each count is 0 or 1, and their sum is 2 only when both files are there.
            EXPECT_EQ(names.count("plane.tif") + names.count("mosaic.tif"), 2u) << kind[0];
            EXPECT_GE(first.size(), 6u) << kind[0];  // the DEM, four tiles, their mosaic
        }
    }
}

TEST(ConvertRelief, OptionsOutOfPlaceAreUsageErrors)
{
    struct Case {
        std::vector<std::string> Args;
        const char* Says;
    };
    // Says is a part of the message, searched for in the error output, so the rest of the wording
    // may change without breaking a case.
    const Case cases[] = {
        {{"--relief", "hillshade"}, "add --tif, --cog, --merge or --tiles"},
        {{"--relief", "shade", "--tif"}, "takes hillshade, multihillshade, slope, cs or openness"},
        {{"--azimuth", "90", "--tif"}, "add --relief hillshade"},
        {{"--relief", "slope", "--azimuth", "90", "--tif"}, "applies to --relief hillshade, not to --relief slope"},
        {{"--relief", "hillshade", "--radius", "5", "--tif"}, "applies to --relief openness"},
        {{"--relief", "cs", "--relief-float", "--tif"}, "applies to --relief slope"},
        {{"--relief", "hillshade", "--altitude", "91", "--tif"}, "degrees from 0 to 90"},
        {{"--relief", "hillshade", "--z-factor", "0", "--tif"}, "a number above 0"},
        {{"--relief", "openness", "--radius", "2.5", "--tif"}, "a whole number of cells"},
        {{"--relief", "hillshade", "--azimuth", "1,5", "--tif"}, "not '1,5'"},
        {{"--relief", "cs", "--codec", "zstd", "--tif"}, "relief maps are compressed with DEFLATE"},
        {{"--relief", "hillshade", "--tiles", "t.pmtiles", "--shard", "1/2"}, "a relief tile set is made by one run"},
        {{"--relief", "hillshade", "--tiles", "t.pmtiles", "--encoding", "gsi"}, "'--encoding' applies to tiles of heights"},
        {{"--relief", "cs", "--tiles", "t.pmtiles", "--nodata-alpha"}, "'--nodata-alpha' applies to tiles of heights"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<std::string> args = c.Args;
        // The test never creates x.mem. The usage error has to come from the options alone,
        // whatever the input is.
        args.push_back("x.mem");
        const RunResult run = Convert(args, dir.Path());
        EXPECT_EQ(run.Status, 2) << c.Says;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
}

TEST(ConvertRelief, AGeoTiffIsNoSheetOfAMosaic)
{
    TempDir dir;
    const fs::path dem = ProjectedHeights(dir);
    const RunResult run = Convert({"--relief", "hillshade", "--merge", "m.tif", dem.string()}, dir.Path());
    // Status 1, not the 2 of a usage error: these options are valid together, and it is the kind
    // of input that is refused.
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(dem.string() + ": a GeoTIFF is read for --tiles and relief maps of each input only"),
              std::string::npos)
        << run.Err;
    // A refused run must not leave a mosaic behind, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "m.tif"));
}

tiles::Image Picture(const std::string& bytes)
{
    // rfind with position 0 tests only the start of the string, here for the PNG signature.
    // Anything else is taken to be WebP.
    return bytes.rfind("\x89PNG", 0) == 0 ? tiles::DecodePng(bytes) : tiles::DecodeWebp(bytes);
}

TEST(ConvertRelief, TilesOfAMapAreGdaldemsOnGdalwarpsTilesAndTheirMeansBelow)
{
    if (!HaveNodePeer()) GTEST_SKIP() << "node or the pmtiles package is missing";
    TempDir dir;
    const fs::path zip = FourTiles(dir);
    ASSERT_EQ(Convert({"--merge", "heights.tif", zip.string()}, dir.Path()).Status, 0);
    // Has to equal the upper end of --zoom below. Tiles of this zoom are compared with gdaldem,
    // and those of lower zooms with their children.
    constexpr int Top = 16;
    for (const char* format : {"png", "webp"}) {
        SCOPED_TRACE(format);
        const fs::path archive = dir / (std::string("hs-") + format + ".pmtiles");
        const RunResult run = Convert({"--relief", "hillshade", "--tiles", archive.string(), "--zoom", "13-16", "--tile-size",
                                       "256", "--tile-format", format, zip.string()},
                                      dir.Path());
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::vector<std::string> lines = NodePeer({"dump", archive.string()});
        const auto header = PeerFacts(lines, "header");
        // These are the tile type codes of the PMTiles header, 2 for PNG and 4 for WebP.
        EXPECT_EQ(header.at("tileType"), std::string(format) == "png" ? "2" : "4");
        EXPECT_EQ(header.at("minZoom"), "13");
        EXPECT_EQ(header.at("maxZoom"), "16");
        const std::map<std::string, std::string> tiles = DumpedTiles(lines);
        std::map<std::string, tiles::Image> pictures;
        // All tiles are decoded before any is checked. The names sort by zoom, so a parent is
        // visited before the children it is compared with.
        for (const auto& [name, bytes] : tiles) pictures[name] = Picture(bytes);

        std::size_t compared = 0, within = 0, parents = 0;
        for (const auto& [name, image] : pictures) {
            ASSERT_EQ(image.Channels, 4) << name;
            ASSERT_EQ(image.Width, 256) << name;
            raster::TileId t;
            char slash;
            std::istringstream(name) >> t.Zoom >> slash >> t.X >> slash >> t.Y;
            if (t.Zoom == Top) {
                if (std::string(format) == "webp") continue;  // the same pixels; once is enough
                // gdaldem on gdalwarp's pixels of the tile and a ring around
                // it, at the tile's ground scale (a Mercator metre is
                // cos(latitude) metres on the ground).
                const raster::MercatorBox m = raster::TileBoundsMetres(t);
                const double pixel = (m.East - m.West) / 256;
                // The latitude of the tile's middle row, since gdaldem takes one scale for the
                // whole raster: half a tile below its top edge, in pixels counted from the top of
                // the world.
                const double latitude = raster::LatitudeOfPixelY((t.Y + 0.5) * 256, Top, 256);
                // One pixel is added on each side, hence 258 = 256 + 2 pixels at an unchanged
                // pixel size. The ring gives the tile's border pixels real neighbours. With -et 0
                // gdalwarp transforms each pixel exactly instead of interpolating between a few.
                RunTool(dir, "gdalwarp",
                        {"-q", "-overwrite", "-t_srs", "EPSG:3857", "-te", Number(m.West - pixel), Number(m.South - pixel),
                         Number(m.East + pixel), Number(m.North + pixel), "-ts", "258", "258", "-r", "bilinear", "-et", "0",
                         "-ot", "Float32", "-srcnodata", "-9999", "-dstnodata", "-9999", "heights.tif", "warped.tif"});
                // At latitude 35 the scale is cos 35 = 0.819. Without it the ground would seem
                // longer than it is, the slopes too gentle and the shading too flat.
                RunTool(dir, "gdaldem", {"hillshade", "-q", "-compute_edges", "-s", Number(std::cos(latitude * 3.14159265358979323846 / 180.0)),
                                         "warped.tif", "shade.tif"});
                const GdalRaster peer = ReadWithGdal(dir / "shade.tif");
                const GdalRaster warped = ReadWithGdal(dir / "warped.tif");
                // gdalwarp leaves a pixel empty where the cell under its centre
                // has no value and the sampler gives it one from the cells
                // beside it: pixels beside such a difference are left out.
                auto whole = [&](int r, int c) {
                    // Hillshade reads a 3 x 3 window, so a pixel is compared only if all nine
                    // warped heights have a value.
                    for (int dr = -1; dr <= 1; ++dr)
                        for (int dc = -1; dc <= 1; ++dc)
                            if (r + dr < 0 || r + dr > 257 || c + dc < 0 || c + dc > 257 ||
                                warped.At(r + dr, c + dc) == -9999.0f)
                                return false;
                    return true;
                };
                for (int r = 1; r < 257; ++r)
                    for (int c = 1; c < 257; ++c) {
                        // Row and column 0 of the peer belong to the ring, so its pixel (1, 1) is
                        // the tile's first. Each pixel has four bytes.
                        const std::uint8_t* p = image.Pixels.data() + 4 * ((r - 1) * 256 + (c - 1));
                        EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey";
                        const float theirs = peer.At(r, c);
                        // Alpha 0 marks our pixels without a value, and 0 is gdaldem's nodata in a
                        // hillshade. Such pixels are left out on either side and do not count as
                        // differences.
                        if (p[3] == 0 || theirs == 0 || !whole(r, c)) continue;
                        ++compared;
                        within += std::abs(p[0] - theirs) <= 1;
                    }
                continue;
            }
            // Each pixel of a lower zoom: the mean of the pixels with a value of
            // the four below it, within a DN of the rounded pixels' mean (the
            // means are kept unrounded down the zooms, each picture rounds once).
            ++parents;
            for (int r = 0; r < 256; ++r)
                for (int c = 0; c < 256; ++c) {
                    double sum = 0;
                    int count = 0;
                    // Each child covers a quarter of the tile: columns from 128 on fall in the
                    // eastern one, rows from 128 on in the southern one.
                    const raster::TileId child{t.Zoom + 1, 2 * t.X + (c >= 128), 2 * t.Y + (r >= 128)};
                    const auto it = pictures.find(std::to_string(child.Zoom) + "/" + std::to_string(child.X) + "/" +
                                                  std::to_string(child.Y));
                    // If the archive has no such child, the loop does not run and count stays 0,
                    // so the parent's pixel has to be empty as well.
                    for (int k = 0; k < 4 && it != pictures.end(); ++k) {
                        // For r = 130 and c = 5 the child is the southern one, and its pixels are
                        // rows 4 and 5 (260 % 256 = 4) and columns 10 and 11. The four values of k
                        // go through these pairs.
                        const int cr = (2 * r) % 256 + k / 2, cc = (2 * c) % 256 + k % 2;
                        const std::uint8_t* q = it->second.Pixels.data() + 4 * (cr * 256 + cc);
                        if (q[3] == 0) continue;
                        sum += q[0];
                        ++count;
                    }
                    const std::uint8_t* p = image.Pixels.data() + 4 * (r * 256 + c);
                    // A parent pixel has a value exactly when at least one of its four has one:
                    // empty pixels neither spread upwards nor darken the mean.
                    ASSERT_EQ(p[3] != 0, count > 0) << name << " at " << r << ", " << c;
                    if (count > 0) {
                        ASSERT_NEAR(p[0], sum / count, 1.0) << name << " at " << r << ", " << c;
                    }
                }
        }
        // Makes sure that tiles of the lower zooms were there to be checked, as the loop would
        // pass without any.
        EXPECT_GT(parents, 3u);
        // Tiles of the top zoom are compared with gdaldem in the png round only, so in the webp
        // round both counters are still 0.
        if (std::string(format) == "png") {
            EXPECT_GT(compared, 50000u);
            EXPECT_GE(static_cast<double>(within), 0.999 * static_cast<double>(compared)) << compared - within << " of " << compared;
        }
    }
}

}  // namespace
}  // namespace korvale::test
