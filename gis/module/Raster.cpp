#include "Raster.h"

#include <algorithm>
#include <cmath>

#include <cpl_conv.h>
#include <cpl_string.h>

#include "Output.h"

namespace korvale::gis {

namespace {

std::string ThreadsText(int threads) { return threads <= 0 ? "ALL_CPUS" : std::to_string(threads); }

// Tiles are 256 cells, or where a grid is smaller one tile of its size rounded
// up to TIFF's multiple of 16 (208 for a sheet of 200): less padding to
// compress, a fifth less time for a sheet.
int TileSize(int cells) { return cells >= 256 ? 256 : (std::max(cells, 1) + 15) / 16 * 16; }

}  // namespace

OGRSpatialReference SrsOfDatum(dem::DemDatum datum)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(dem::EpsgOfDatum(datum));
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

OGRSpatialReference SrsOfText(const std::string& crs, const std::string& target)
{
    OGRSpatialReference srs;
    ErrorTrap trap;
    const OGRErr result = srs.SetFromUserInput(crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
    trap.Check(result == OGRERR_NONE, target, "cannot read the CRS '" + crs + "'");
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

void CheckGrid(const dem::DemGrid& grid, const std::string& target)
{
    if (grid.Columns <= 0 || grid.Rows <= 0)
        throw Failure(target, "the grid has no cells (" + std::to_string(grid.Columns) + " x " +
                                  std::to_string(grid.Rows) + ")");
    if (grid.Heights.size() != grid.CellCount())
        throw Failure(target, "the grid holds " + std::to_string(grid.Heights.size()) + " heights for " +
                                  std::to_string(grid.CellCount()) + " cells");
    const dem::GeoTransform& g = grid.Geo;
    if (!(std::isfinite(g.West) && std::isfinite(g.North) && g.ColumnStep > 0 && g.RowStep > 0 &&
          std::isfinite(g.ColumnStep) && std::isfinite(g.RowStep)))
        throw Failure(target, "the grid's cells have no size");
}

LonLatBox BoxOf(const dem::DemGrid& grid)
{
    const dem::GeoTransform& g = grid.Geo;
    return {g.West, g.North - grid.Rows * g.RowStep, g.West + grid.Columns * g.ColumnStep, g.North};
}

DatasetPtr DatasetOfGrid(const dem::DemGrid& grid, const OGRSpatialReference& srs)
{
    DatasetPtr dataset(GDALCreate(GDALGetDriverByName("MEM"), "", grid.Columns, grid.Rows, 0, GDT_Float32, nullptr));
    if (!dataset) return dataset;
    // GDAL's own text form of a pointer, which its MEM driver reads back.
    char pointer[64] = "DATAPOINTER=";
    const std::size_t prefix = std::char_traits<char>::length(pointer);
    CPLPrintPointer(pointer + prefix, const_cast<float*>(grid.Heights.data()), static_cast<int>(sizeof pointer - prefix));
    char* bandOptions[] = {pointer, nullptr};
    if (GDALAddBand(dataset.get(), GDT_Float32, bandOptions) != CE_None) return nullptr;
    double transform[6] = {grid.Geo.West, grid.Geo.ColumnStep, 0.0, grid.Geo.North, 0.0, -grid.Geo.RowStep};
    GDALSetGeoTransform(dataset.get(), transform);
    GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&srs)));
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1), dem::NoData);
    return dataset;
}

const char* DriverName(FileFormat format) { return format == FileFormat::Cog ? "COG" : "GTiff"; }

CPLStringList CreationOptions(FileFormat format, int threads, int columns, int rows)
{
    CPLStringList options;
    options.SetNameValue("COMPRESS", "DEFLATE");
    options.SetNameValue("NUM_THREADS", ThreadsText(threads).c_str());
    // Classic TIFF unless the file could pass 4 GB.
    options.SetNameValue("BIGTIFF", "IF_SAFER");
    if (format == FileFormat::Cog) {
        options.SetNameValue("PREDICTOR", "FLOATING_POINT");
        // Heights are averaged into overviews: no overshoot as with cubic.
        options.SetNameValue("RESAMPLING", "AVERAGE");
    } else {
        options.SetNameValue("PREDICTOR", "3");  // floating point
        options.SetNameValue("TILED", "YES");
        options.SetNameValue("BLOCKXSIZE", std::to_string(TileSize(columns)).c_str());
        options.SetNameValue("BLOCKYSIZE", std::to_string(TileSize(rows)).c_str());
    }
    return options;
}

void WriteDataset(GDALDatasetH source, const OGRSpatialReference& sourceSrs, const LonLatBox& extent,
                  const std::string& path, const std::string& reportedPath, const WriteOptions& options,
                  ErrorTrap& trap, std::string& transformation)
{
    const CPLStringList creation =
        CreationOptions(options.Format, options.Threads, GDALGetRasterXSize(source), GDALGetRasterYSize(source));
    if (options.Crs.empty()) {
        GDALDriverH driver = GDALGetDriverByName(DriverName(options.Format));
        DatasetPtr copy(GDALCreateCopy(driver, path.c_str(), source, FALSE, creation.List(), nullptr, nullptr));
        trap.Check(copy != nullptr, reportedPath, "cannot write the file");
        copy.reset();  // closing writes the rest
        trap.Check(true, reportedPath, "cannot write the file");
        return;
    }

    const OGRSpatialReference target = SrsOfText(options.Crs, reportedPath);
    transformation = DescribeTransformation(sourceSrs, target, extent);
    if (options.Format == FileFormat::Cog) {
        // Warped as a GeoTIFF first: the COG driver warps block by block,
        // which makes other cells than gdalwarp's default output.
        const ScratchFile warped(reportedPath);
        WriteOptions tiff = options;
        tiff.Format = FileFormat::GeoTiff;
        std::string described;
        WriteDataset(source, sourceSrs, extent, warped.Path(), reportedPath, tiff, trap, described);
        const DatasetPtr plain(
            GDALOpenEx(warped.Path().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
        trap.Check(plain != nullptr, reportedPath, "cannot read back the warped grid");
        WriteOptions copy = options;
        copy.Crs.clear();
        WriteDataset(plain.get(), target, extent, path, reportedPath, copy, trap, described);
        return;
    }
    char* wkt = nullptr;
    const char* const wktOptions[] = {"FORMAT=WKT2_2019", nullptr};
    target.exportToWkt(&wkt, wktOptions);
    CPLStringList args;
    args.AddString("-of");
    args.AddString(DriverName(options.Format));
    args.AddString("-t_srs");
    args.AddString(wkt);
    CPLFree(wkt);
    args.AddString("-r");
    args.AddString("bilinear");
    // The file beside the target that holds the output's name is ours.
    args.AddString("-overwrite");
    for (int i = 0; i < creation.size(); ++i) {
        args.AddString("-co");
        args.AddString(creation[i]);
    }
    if (options.Threads != 1) {
        args.AddString("-multi");
        args.AddString("-wo");
        args.AddString(("NUM_THREADS=" + ThreadsText(options.Threads)).c_str());
    }
    const WarpOptionsPtr warpOptions(GDALWarpAppOptionsNew(args.List(), nullptr));
    trap.Check(warpOptions != nullptr, reportedPath, "cannot set up the warp");
    GDALDatasetH sources[] = {source};
    int usageError = FALSE;
    DatasetPtr warped(GDALWarp(path.c_str(), nullptr, 1, sources, warpOptions.get(), &usageError));
    trap.Check(warped != nullptr, reportedPath, "cannot warp to " + options.Crs);
    warped.reset();
    trap.Check(true, reportedPath, "cannot write the file");
}

}  // namespace korvale::gis
