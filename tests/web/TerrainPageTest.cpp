// web/terrain.html in headless Chromium (WebGL through SwiftShader, driven
// by playwright-core): an archive made by korvale-convert, chosen in the
// page's file field, is drawn as terrain with hillshade without a console
// error; GSI's numeric tiles reach MapLibre re-encoded with their heights.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raster/HeightCodec.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"
#include "tiles/ImageCodec.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

fs::path NodeDir() { return SourceDir() / "tests" / "node"; }

// Tells whether the browser, its driver and the map library are installed. Callers skip their test
// on false; where the CI variable is set, a failure is recorded first, so a broken setup there
// cannot pass as a skip.
bool HavePagePeers()
{
    // With an error code, the filesystem calls return false for a path they cannot examine instead
    // of throwing.
    std::error_code ec;
    const bool there = fs::is_directory(NodeDir() / "node_modules" / "playwright-core", ec) &&
                       fs::is_regular_file(SourceDir() / "web" / "node_modules" / "maplibre-gl" / "dist" / "maplibre-gl.js", ec) &&
                       fs::exists("/usr/bin/chromium", ec);
    if (!there && std::getenv("CI") != nullptr)
        ADD_FAILURE() << "chromium, playwright-core or the page's libraries are missing; run scripts/deps.sh";
    return there;
}

// The page's lines for an archive, its screenshot in shot.
std::vector<std::string> Render(const fs::path& archive, const fs::path& shot, const std::string& heightsOf = {})
{
    std::vector<std::string> args{(NodeDir() / "render_page.mjs").string(), (SourceDir() / "web" / "terrain.html").string(),
                                  archive.string(), shot.string()};
    if (!heightsOf.empty()) {
        // Each word becomes an argument of its own: "14 x y 0,997" adds four, the pixel list
        // staying whole because it has no blanks.
        std::istringstream words(heightsOf);
        for (std::string w; words >> w;) args.push_back(w);
    }
    const RunResult run = RunPeer("node", args, NodeDir());
    EXPECT_EQ(run.Status, 0) << run.Err;
    return SplitLines(run.Out);
}

// Distinct colours in the picture's map area (below the page's bar).
std::size_t ColoursOf(const fs::path& png)
{
    const tiles::Image image = tiles::DecodePng(ReadFileBytes(png));
    std::set<std::uint32_t> colours;
    for (int y = 60; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x) {
            // Channels is the stride, so pictures with and without alpha both work. The cast makes
            // the offset a size_t product, which cannot overflow int.
            const std::uint8_t* p = image.Pixels.data() + (static_cast<std::size_t>(y) * image.Width + x) * image.Channels;
            // Packs the colour into 24 bits, so that (255, 128, 0) is 0xFF8000; alpha does not
            // count.
            colours.insert(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
        }
    return colours.size();
}

fs::path Zip(const TempDir& dir)
{
    // demgen is given only the folder and names the file itself: code 523874 appears as 5238-74 in
    // the path returned.
    const RunResult run = RunProgram("demgen", {"zip", "--product", "DEM5A", "--code", "523874", "--seed", "5", "--sea", "0.2", "-o", dir.Path().string()}, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    return dir / "FG-GML-5238-74-DEM5A.zip";
}

TEST(TerrainPage, DrawsTheTerrainOfAnArchiveOfEachEncoding)
{
    if (!HavePagePeers()) GTEST_SKIP() << "chromium, playwright-core or the page's libraries are missing";
    const TempDir dir;
    const fs::path zip = Zip(dir);
    // Expected is the encoding name the page reports, which for terrain-rgb is mapbox, not the
    // converter's own word.
    const struct {
        const char* Encoding;
        const char* Size;
        const char* Expected;
    } cases[] = {{"terrarium", "512", "terrarium"}, {"terrain-rgb", "256", "mapbox"}, {"gsi", "256", "gsi"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Encoding);
        const fs::path archive = dir / (std::string(c.Encoding) + ".pmtiles");
        const RunResult made = RunProgram("korvale-convert", {"--tiles", archive.string(), "--encoding", c.Encoding, "--tile-size", c.Size,
                                                               "--zoom", "8-14", zip.string()}, dir.Path());
        ASSERT_EQ(made.Status, 0) << made.Err;
        const fs::path shot = dir / (std::string(c.Encoding) + ".png");
        const std::vector<std::string> lines = Render(archive, shot);
        // rfind from position 0 can match only at the start, so npos means the line is not a
        // console message.
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("console ", 0), std::string::npos) << line;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "state ready"), lines.end()) << testing::PrintToString(lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("encoding ") + c.Expected), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("tilesize ") + c.Size), lines.end());
        // Hillshade over terrain: many shades; an empty map has a handful.
        EXPECT_GT(ColoursOf(shot), 200u);
    }
}

// The heights MapLibre gets for a GSI tile are the tile's own, each to the
// nearest 1/256 m of the terrarium code it is re-encoded in.
TEST(TerrainPage, GsiTilesReachTheMapWithTheirHeights)
{
    if (!HavePagePeers()) GTEST_SKIP() << "chromium, playwright-core or the page's libraries are missing";
    const TempDir dir;
    const fs::path zip = Zip(dir);
    // The same options write the tiles twice, as one archive for the page and as a folder whose
    // PNG files can be read directly. Zoom 14 alone is made, which is why the request to the page
    // can name it outright.
    for (const char* out : {"gsi.pmtiles", "gsi"}) {
        const RunResult made = RunProgram("korvale-convert", {"--tiles", out, "--encoding", "gsi", "--tile-size", "256", "--zoom", "14-14",
                                                               zip.string()}, dir.Path());
        ASSERT_EQ(made.Status, 0) << made.Err;
    }
    // A tile of the folder, the same as the archive's.
    fs::path tile;
    // The last PNG visited is kept; the order of the walk is unspecified, so nothing below may
    // depend on which tile it is.
    for (const auto& entry : fs::recursive_directory_iterator(dir / "gsi"))
        if (entry.path().extension() == ".png") tile = entry.path();
    ASSERT_FALSE(tile.empty());
    // Tiles lie in the folder as x/y.png, so the file's stem is y and its parent folder x.
    const std::string y = tile.stem().string(), x = tile.parent_path().filename().string();
    const tiles::Image image = tiles::DecodePng(ReadFileBytes(tile));
    std::vector<std::size_t> pixels;
    std::string list;
    // Takes 66 of the 65,536 pixels. A step of 997 is three rows and 229 columns, so the samples
    // spread over the columns too: the second is row 3, column 229, the third row 7, column 202.
    for (std::size_t i = 0; i < 256 * 256; i += 997) {
        pixels.push_back(i);
        if (!list.empty()) list += ',';
        list += std::to_string(i);
    }
    const std::vector<std::string> lines = Render(dir / "gsi.pmtiles", dir / "shot.png", "14 " + x + " " + y + " " + list);
    std::vector<double> heights;
    for (const std::string& line : lines)
        if (line.rfind("heights ", 0) == 0) {
            std::istringstream in(line.substr(8));
            // The classic locale reads a point as the decimal mark whatever the global locale is.
            in.imbue(std::locale::classic());
            for (double h; in >> h;) heights.push_back(h);
        }
    ASSERT_EQ(heights.size(), pixels.size()) << testing::PrintToString(lines);
    std::size_t valued = 0;
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        const std::uint8_t* p = image.Pixels.data() + pixels[k] * static_cast<std::size_t>(image.Channels);
        const double gsi = raster::Decode(raster::HeightEncoding::Gsi, {p[0], p[1], p[2]});
        const double expected = std::isnan(gsi) ? 0.0 : gsi;  // no value: 0 m, as terrain sets have it
        valued += !std::isnan(gsi);
        // Rounding to steps of 1/256 m is off by at most half a step, 1/512; the 1e-9 allows for
        // floating-point error. A height of 12.34 becomes 3159/256 = 12.3398, off by 0.0002.
        EXPECT_NEAR(heights[k], expected, 1.0 / 512 + 1e-9) << "pixel " << pixels[k];
    }
    // At least 34 of the 66 samples must hold a real height, or the comparison would mostly be of
    // zeros.
    EXPECT_GT(valued, pixels.size() / 2);
}

}  // namespace
}  // namespace korvale::test
