// GeoTIFFs read and written without GDAL, against GDAL: every layout the
// reader takes (made by gdal_translate) read cell for cell as GDAL reads it,
// the layouts it does not take refused so that GDAL reads them, and the maps
// the writer makes read back by GDAL with their bands, colours, nodata and
// place.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gdalpeer/GdalPeer.h"
#include "rasterfixture/RasterFixture.h"
#include "tiff/Deflate.h"
#include "tiff/GeoTiff.h"
#include "tiff/Predictor.h"
#include "tiff/TiffWriter.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

// Checks the GeoTIFF code against GDAL in both directions. For reading, a made-up grid is written
// as a source file, gdal_translate turns it into one layout after another, and GeoTiffReader must
// give the size, place and cells that ReadWithGdal gives for the same file. For a layout outside
// the reader's range, Open must return null. For writing, the test predicts and deflates tiles
// itself, hands them to TiffWriter, and after Finish looks at the file through GDAL and gdalinfo.
dem::DemGrid Hills(const dem::GeoTransform& geo)
{
    LandscapeOptions o;
    // The reader test's windows are set against this size of 300 by 170: one starts at column 250,
    // row 150 and runs over the far corner, another starts at column 301 and misses the grid
    // altogether.
    o.Columns = 300;
    o.Rows = 170;
    o.Seed = 3;
    o.Geo = geo;
    return Landscape(o);
}

// Options is a copy, so adding the quiet flag and the two paths leaves the caller's case table as
// it was. gdal_translate expects its options first, then the source, then the target.
fs::path Translated(const TempDir& dir, const fs::path& source, const std::string& name, std::vector<std::string> options)
{
    options.insert(options.begin(), "-q");
    options.insert(options.end(), {source.string(), (dir / name).string()});
    RunTool(dir, "gdal_translate", options);
    return dir / name;
}

TEST(GeoTiff, TheReaderReadsEachLayoutItTakesAsGdalDoes)
{
    struct Case {
        const char* Srs;
        std::vector<std::string> Options;
        bool Geographic;
    };
    const Case cases[] = {
        {"EPSG:6677", {}, false},  // strips, no compression, Float32
        {"EPSG:6677", {"-co", "TILED=YES", "-co", "BLOCKXSIZE=128", "-co", "BLOCKYSIZE=64", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3"}, false},
        {"EPSG:6677", {"-ot", "Int16", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=2"}, false},
        {"EPSG:6677", {"-ot", "UInt16", "-a_nodata", "0", "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=2"}, false},
        {"EPSG:6677", {"-ot", "Int32", "-a_nodata", "-32768", "-co", "COMPRESS=DEFLATE", "-co", "BLOCKYSIZE=7"}, false},
        {"EPSG:6677", {"-ot", "Float64", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3", "-co", "TILED=YES"}, false},
        {"EPSG:6677", {"-co", "BIGTIFF=YES", "-co", "TILED=YES", "-co", "COMPRESS=DEFLATE"}, false},
        {"EPSG:6668", {"-co", "TILED=YES", "-co", "COMPRESS=DEFLATE", "-co", "PREDICTOR=3"}, true},
        {"EPSG:4326", {"-a_nodata", "nan"}, true},
    };
    TempDir dir;
    // Taken by reference, because &c - cases below is the case's index; a copy would not lie in
    // the array.
    for (const Case& c : cases) {
        const std::string label = std::string(c.Srs) + " case " + std::to_string(&c - cases);
        const dem::GeoTransform geo = c.Geographic ? dem::GeoTransform{139.7, 1.0 / 4500.0, 35.7, 1.0 / 4500.0}
                                                   : dem::GeoTransform{-12000.0, 5.0, -30000.0, 5.0};
        const fs::path source = WriteGeoTiff(dir, "source", Hills(geo), c.Srs);
        const fs::path file = Translated(dir, source, "case" + std::to_string(&c - cases) + ".tif", c.Options);
        const std::unique_ptr<tiff::GeoTiffReader> reader = tiff::GeoTiffReader::Open(file);
        ASSERT_TRUE(reader) << label;
        const GdalRaster gdal = ReadWithGdal(file);
        // Stops the test on a mismatch, since the windows and loops below are sized by GDAL's
        // numbers.
        ASSERT_EQ(reader->Columns(), gdal.Columns) << label;
        ASSERT_EQ(reader->Rows(), gdal.Rows) << label;
        EXPECT_EQ(reader->Geo().West, gdal.Geo[0]) << label;
        EXPECT_EQ(reader->Geo().ColumnStep, gdal.Geo[1]) << label;
        EXPECT_EQ(reader->Geo().North, gdal.Geo[3]) << label;
        // GDAL's row step is negative when rows run southward, while the reader keeps it positive:
        // -5 there is 5 here.
        EXPECT_EQ(reader->Geo().RowStep, -gdal.Geo[5]) << label;
        EXPECT_EQ(reader->Ground().Geographic, c.Geographic) << label;
        // Windows inside, across the edges and beyond them.
        const raster::BlockRect windows[] = {{0, 0, gdal.Columns, gdal.Rows}, {-5, -3, 40, 30}, {250, 150, 80, 40}, {301, 0, 5, 5}};
        for (const raster::BlockRect& w : windows) {
            // 12345 marks cells the reader has not written, so the loop below can tell that cells
            // beyond the raster were left alone.
            std::vector<float> cells(static_cast<std::size_t>(w.Columns) * static_cast<std::size_t>(w.Rows), 12345.0f);
            // The last argument is the distance between rows of the target, counted in cells. The
            // result must be true only if the window holds at least one cell with a height, so the
            // window at column 301 has to give false.
            const bool any = reader->Read(w.Column, w.Row, w.Columns, w.Rows, cells.data(), w.Columns);
            bool expectAny = false;
            for (int r = 0; r < w.Rows; ++r)
                for (int col = 0; col < w.Columns; ++col) {
                    const int gr = w.Row + r, gc = w.Column + col;
                    const float got = cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(w.Columns) + static_cast<std::size_t>(col)];
                    if (gr < 0 || gc < 0 || gr >= gdal.Rows || gc >= gdal.Columns) {
                        ASSERT_EQ(got, 12345.0f) << label << ": a cell beyond the raster was touched";
                        continue;
                    }
                    const float v = gdal.At(gr, gc);
                    // NaN is the one value unequal to itself, so v != v finds it; comparing with a
                    // NaN nodata value would never hold. The nodata value is cut to float because
                    // the cells come as floats.
                    const bool none = v != v || (gdal.HasNoData && (v == static_cast<float>(gdal.NoData)));
                    expectAny = expectAny || !none;
                    // Whatever marks a missing cell in the file, the reader hands out dem::NoData.
                    // In the UInt16 case a stored 0 must therefore not come back as 0.
                    ASSERT_EQ(got, none ? dem::NoData : v) << label << " at " << gr << ", " << gc;
                }
            EXPECT_EQ(any, expectAny) << label;
        }
    }
}

TEST(GeoTiff, TheReaderLeavesOtherLayoutsToGdal)
{
    // Each case changes one thing in an otherwise plain file: compression, byte order, what a
    // cell's coordinates refer to, number of bands, or kind of coordinate system.
    const std::vector<std::vector<std::string>> others = {
        {"-co", "COMPRESS=LZW"},
        {"-co", "ENDIANNESS=BIG"},
        {"-mo", "AREA_OR_POINT=Point"},
        {"-b", "1", "-b", "1"},
        {"-a_srs", "EPSG:4978"},  // geocentric
    };
    TempDir dir;
    const fs::path source = WriteGeoTiff(dir, "source", Hills({-12000.0, 5.0, -30000.0, 5.0}), "EPSG:6677");
    for (std::size_t i = 0; i < others.size(); ++i) {
        const fs::path file = Translated(dir, source, "other" + std::to_string(i) + ".tif", others[i]);
        EXPECT_FALSE(tiff::GeoTiffReader::Open(file)) << others[i][1];
    }
    WriteFileBytes(dir / "text.tif", "II*\0 not a tiff at all");
    EXPECT_FALSE(tiff::GeoTiffReader::Open(dir / "text.tif"));
}

TEST(GeoTiff, TheWritersMapsAreReadByGdal)
{
    struct Case {
        int Bands;
        bool Float;
        std::optional<double> NoData;
        // Text that must occur in gdalinfo's JSON once blanks and line ends are gone, so it must
        // hold none itself. It is not always about colour: the second case looks for the nodata
        // value, the third for the sample type.
        const char* Colours;
    };
    const Case cases[] = {
        {1, false, 0.0, "\"colorInterpretation\":\"Gray\""},
        {1, false, 255.0, "\"noDataValue\":255"},
        {1, true, -9999.0, "\"type\":\"Float32\""},
        {4, false, std::nullopt, "\"colorInterpretation\":\"Alpha\""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string label = std::to_string(&c - cases);
        const int columns = 300, rows = 270;  // two tiles across, one of them partly outside the map
        tiff::TiffLayout layout;
        layout.Levels = {{columns, rows}};
        layout.TileColumns = layout.TileRows = 256;
        layout.Cog = false;
        layout.Bands = c.Bands;
        layout.Float = c.Float;
        layout.NoData = c.NoData;
        layout.Geo = {139.7, 1.0 / 4500.0, 35.7, 1.0 / 4500.0};
        layout.Keys = tiff::GeographicKeys(6668);
        // Must agree with what PredictedTile does below: in TIFF, 3 is the floating-point
        // predictor and 2 is horizontal differencing. With the wrong number GDAL would undo a step
        // that was never done and read other values.
        layout.Predictor = c.Float ? 3 : 2;
        const fs::path file = dir / ("map" + label + ".tif");
        tiff::TiffWriter writer(file.string(), layout, c.Bands == 4);  // spooled in memory and on disk
        const int sample = c.Float ? 4 : 1;
        // Bytes from one row to the next: 300 for a grey map, 1200 for the float map (300 x 1 x 4)
        // and 1200 for four bands (300 x 4 x 1).
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(columns) * c.Bands * sample;
        std::vector<std::uint8_t> cells(static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col)
                for (int b = 0; b < c.Bands; ++b) {
                    std::uint8_t* at = cells.data() + r * stride + (col * c.Bands + b) * sample;
                    if (c.Float) {
                        // Multiples of a quarter are exact in a float, so the values can be
                        // compared for equality later. Row 1, column 1 gives -1.25, and no cell
                        // reaches the nodata value -9999.
                        const float v = static_cast<float>(r * 0.25 - col * 1.5);
                        std::memcpy(at, &v, 4);
                    } else {
                        *at = static_cast<std::uint8_t>((r * 7 + col * 3 + b * 50) % 256);
                    }
                }
        for (int ty = 0; ty < writer.TilesDown(0); ++ty)
            for (int tx = 0; tx < writer.TilesAcross(0); ++tx) {
                const int column = tx * 256, row = ty * 256;
                // Edge tiles have fewer cells than the tile size: the second column of tiles has
                // 300 - 256 = 44 columns and the second row of tiles 270 - 256 = 14 rows. Both the
                // cells present and the full 256 x 256 are passed, as a TIFF tile is stored at
                // full size.
                const std::string raw =
                    tiff::PredictedTile(cells.data() + row * stride + column * c.Bands * sample, std::min(256, columns - column),
                                        std::min(256, rows - row), stride, 256, 256, c.Bands, c.Float);
                writer.AddTile(0, tiff::DeflateStream(raw.data(), raw.size(), c.Float ? 6 : 1));
            }
        writer.Finish(base::DirectoryFlush::EachFile);

        const GdalRaster gdal = ReadWithGdal(file);
        EXPECT_EQ(gdal.Epsg, 6668) << label;
        EXPECT_EQ(gdal.Geo, (std::array<double, 6>{139.7, 1.0 / 4500.0, 0.0, 35.7, 0.0, -1.0 / 4500.0})) << label;
        EXPECT_EQ(gdal.HasNoData, c.NoData.has_value()) << label;
        // Steps of 7 and 5 keep the check quick and still fall on both sides of the tile borders,
        // at rows 252 and 259 and columns 255 and 260.
        for (int r = 0; r < rows; r += 7)
            for (int col = 0; col < columns; col += 5) {
                const std::uint8_t* at = cells.data() + r * stride + col * c.Bands * sample;
                // Only the first band is compared. A byte sample is widened to float here; for a
                // float map the four bytes replace it.
                float expect = *at;
                if (c.Float) std::memcpy(&expect, at, 4);
                ASSERT_EQ(gdal.At(r, col), expect) << label << " at " << r << ", " << col;
            }
        const RunResult info = RunPeer("gdalinfo", {"-json", file.string()}, dir.Path());
        std::string json = info.Out;
        // Taking out the white space frees the searches below from how gdalinfo lays out its JSON.
        json.erase(std::remove_if(json.begin(), json.end(), [](char ch) { return ch == ' ' || ch == '\n'; }), json.end());
        EXPECT_NE(json.find(c.Colours), std::string::npos) << label << ": " << c.Colours;
        EXPECT_NE(json.find("\"COMPRESSION\":\"DEFLATE\""), std::string::npos) << label;
    }
}

}  // namespace
}  // namespace korvale::test
