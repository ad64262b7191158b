#include "MapWriter.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cpl_string.h>
#include <ogr_spatialref.h>

#include "Handles.h"
#include "Output.h"
#include "Raster.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::gis {

namespace {

using base::MessageId;

std::size_t SampleBytes(const MapRaster& map) { return map.Float ? 4 : 1; }

// The creation options of the file itself: DEFLATE with the predictor that
// suits the samples, an RGBA map's fourth band its unassociated alpha.
CPLStringList FinalOptions(const MapRaster& map, int threads, int tileColumns, int tileRows)
{
    CPLStringList options = CreationOptions(FileFormat::GeoTiff, threads, tileColumns, tileRows);
    options.SetNameValue("PREDICTOR", map.Float ? "3" : "2");
    if (map.Bands == 4) {
        options.SetNameValue("PHOTOMETRIC", "RGB");
        options.SetNameValue("ALPHA", "YES");
    }
    return options;
}

DatasetPtr CreateMap(const MapRaster& map, const OGRSpatialReference& srs, const std::string& path,
                     const CPLStringList& options)
{
    DatasetPtr dataset(GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), map.Columns, map.Rows, map.Bands,
                                  map.Float ? GDT_Float32 : GDT_Byte, options.List()));
    if (!dataset) return dataset;
    double transform[6] = {map.Geo.West, map.Geo.ColumnStep, 0.0, map.Geo.North, 0.0, -map.Geo.RowStep};
    GDALSetGeoTransform(dataset.get(), transform);
    GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&srs)));
    if (map.Bands == 4) {
        const GDALColorInterp colours[] = {GCI_RedBand, GCI_GreenBand, GCI_BlueBand, GCI_AlphaBand};
        for (int b = 0; b < 4; ++b) GDALSetRasterColorInterpretation(GDALGetRasterBand(dataset.get(), b + 1), colours[b]);
    } else if (map.NoData) {
        GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1), *map.NoData);
    }
    return dataset;
}

// Fills the dataset strip by strip, each strip a row of tiles, handed to
// GDAL (which compresses its tiles) before the next is made.
void FillStrips(const MapRaster& map, GDALDatasetH dataset, int stripRows, const std::string& target, ErrorTrap& trap)
{
    const std::size_t cell = SampleBytes(map) * static_cast<std::size_t>(map.Bands);
    const std::size_t line = cell * static_cast<std::size_t>(map.Columns);
    std::vector<std::uint8_t> strip;
    for (int first = 0; first < map.Rows; first += stripRows) {
        const int rows = std::min(stripRows, map.Rows - first);
        strip.assign(line * static_cast<std::size_t>(rows), 0);
        map.Fill(first, rows, strip.data());
        const CPLErr written = GDALDatasetRasterIO(
            dataset, GF_Write, 0, first, map.Columns, rows, strip.data(), map.Columns, rows,
            map.Float ? GDT_Float32 : GDT_Byte, map.Bands, nullptr, static_cast<int>(cell), static_cast<int>(line),
            static_cast<int>(SampleBytes(map)));
        GDALFlushCache(dataset);
        trap.Check(written == CE_None, target, MessageId::CannotWrite);
    }
}

}  // namespace

void WriteMapFile(const MapRaster& map, const std::string& target, const WriteOptions& options, ErrorTrap& trap)
{
    if (map.Columns <= 0 || map.Rows <= 0)
        throw base::Error(target, MessageId::GisGridNoCells, {std::to_string(map.Columns), std::to_string(map.Rows)});
    const dem::GeoTransform& g = map.Geo;
    if (!(std::isfinite(g.West) && std::isfinite(g.North) && g.ColumnStep > 0 && g.RowStep > 0 &&
          std::isfinite(g.ColumnStep) && std::isfinite(g.RowStep)))
        throw base::Error(target, MessageId::GisNoCellSize);
    if ((map.Bands != 1 && map.Bands != 4) || !map.Fill || !options.Crs.empty())
        throw base::Error(target, MessageId::Unexpected, {"a map of 1 or 4 bands, made on its own grid"});
    OGRSpatialReference srs;
    {
        ErrorTrap crsTrap;
        if (srs.SetFromUserInput(map.Crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
            OGRERR_NONE)
            throw base::Error(target, MessageId::GisBadCrs, {map.Crs.substr(0, 80)});
    }
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);

    WriteByPath(target, [&](const std::string& path) {
        if (options.Format == FileFormat::GeoTiff) {
            const int tileColumns = TileSize(map.Columns), tileRows = TileSize(map.Rows);
            DatasetPtr dataset = CreateMap(map, srs, path, FinalOptions(map, options.Threads, tileColumns, tileRows));
            trap.Check(dataset != nullptr, target, MessageId::GisCannotCreateFile);
            FillStrips(map, dataset.get(), tileRows, target, trap);
            dataset.reset();  // closing writes the rest
            trap.Check(true, target, MessageId::CannotWrite);
            return;
        }
        // A COG is made by GDAL's driver from a plain tiled copy, which it
        // reads back for the overviews.
        const base::ScratchFile plain(base::PathOfUtf8(target));
        const std::string plainPath = base::Utf8OfPath(plain.Path());
        {
            DatasetPtr dataset = CreateMap(map, srs, plainPath, ScratchOptions());
            trap.Check(dataset != nullptr, target, MessageId::GisCannotCreateFile);
            FillStrips(map, dataset.get(), LargeTile, target, trap);
            dataset.reset();
            trap.Check(true, target, MessageId::CannotWrite);
        }
        const DatasetPtr source(GDALOpenEx(plainPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        trap.Check(source != nullptr, target, MessageId::GisCannotReadBackMosaic);
        CPLStringList cog = CreationOptions(FileFormat::Cog, options.Threads, LargeTile, LargeTile);
        cog.SetNameValue("PREDICTOR", "YES");  // horizontal for bytes, floating point for floats
        cog.SetNameValue("QUIET_DELETE_ON_CREATE_COPY", "NO");
        DatasetPtr copy(GDALCreateCopy(GDALGetDriverByName("COG"), path.c_str(), source.get(), FALSE, cog.List(),
                                       nullptr, nullptr));
        trap.Check(copy != nullptr, target, MessageId::CannotWrite);
        copy.reset();
        trap.Check(true, target, MessageId::CannotWrite);
    });
}

}  // namespace korvale::gis
