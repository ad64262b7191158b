#include "Raster.h"

#include <algorithm>
#include <cmath>

#include <cpl_conv.h>
#include <cpl_string.h>

#include "Output.h"

namespace korvale::gis {

namespace {

std::string ThreadsText(int threads) { return threads <= 0 ? "ALL_CPUS" : std::to_string(threads); }


}  // namespace

OGRSpatialReference SrsOfDatum(dem::DemDatum datum)
{
    OGRSpatialReference srs;
    srs.importFromEPSG(dem::EpsgOfDatum(datum));
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

namespace {

// The kind of a CRS an output cannot take ("a compound CRS (WGS 84 + EGM96
// height)"), empty for a 2D geographic or projected one.
std::string RefusedKind(PJ_CONTEXT* ctx, const PJ* crs)
{
    const std::string name = " (" + NameOf(crs) + ")";
    switch (proj_get_type(crs)) {
    case PJ_TYPE_BOUND_CRS: {
        // A CRS with a transformation to a hub attached (+towgs84, +nadgrids) is its base CRS.
        const ProjPtr base(proj_get_source_crs(ctx, crs));
        return base ? RefusedKind(ctx, base.get()) : "a bound CRS without a base" + name;
    }
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
        return {};
    case PJ_TYPE_PROJECTED_CRS: {
        const ProjPtr cs(proj_crs_get_coordinate_system(ctx, crs));
        const int axes = cs ? proj_cs_get_axis_count(ctx, cs.get()) : -1;
        return axes == 2 ? std::string() : "a projected CRS of " + std::to_string(axes) + " axes" + name;
    }
    case PJ_TYPE_COMPOUND_CRS:
        return "a compound CRS" + name;
    case PJ_TYPE_VERTICAL_CRS:
        return "a vertical CRS" + name;
    case PJ_TYPE_GEOCENTRIC_CRS:
        return "a geocentric CRS" + name;
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
        return "a 3D geographic CRS" + name;
    case PJ_TYPE_ENGINEERING_CRS:
        return "an engineering CRS" + name;
    default:
        return "neither a geographic nor a projected CRS" + name;
    }
}

// Reads crs as the warp will; false with why when GDAL cannot.
bool ReadCrs(const std::string& crs, OGRSpatialReference& srs, std::string& why)
{
    ErrorTrap trap;
    const OGRErr result = srs.SetFromUserInput(crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
    if (result == OGRERR_NONE && trap.Failures().empty()) return true;
    why = "cannot read the CRS '" + crs + "'" + (trap.Failures().empty() ? "" : ": " + trap.Failures());
    return false;
}

std::string RefusalOfSrs(const OGRSpatialReference& srs, const std::string& crs)
{
    const ProjContextPtr context(proj_context_create());
    proj_log_level(context.get(), PJ_LOG_NONE);
    const ProjPtr object(proj_create(context.get(), WktOf(srs).c_str()));
    const std::string kind = object ? RefusedKind(context.get(), object.get()) : "a CRS PROJ cannot read";
    if (kind.empty()) return {};
    return "'" + crs + "' is " + kind +
           "; an output takes a 2D geographic or projected CRS, its heights staying as GSI gives them "
           "(orthometric, in metres)";
}

}  // namespace

OGRSpatialReference SrsOfText(const std::string& crs, const std::string& target)
{
    OGRSpatialReference srs;
    std::string why;
    if (!ReadCrs(crs, srs, why)) throw Failure(target, why);
    why = RefusalOfSrs(srs, crs);
    if (!why.empty()) throw Failure(target, why);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

std::string RefusalOfCrs(const std::string& crs)
{
    OGRSpatialReference srs;
    std::string why;
    return ReadCrs(crs, srs, why) ? RefusalOfSrs(srs, crs) : why;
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

int TileSize(int cells) { return cells >= LargeTile ? LargeTile : (std::max(cells, 1) + 15) / 16 * 16; }

CPLStringList CreationOptions(FileFormat format, int threads, int tileColumns, int tileRows)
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
        options.SetNameValue("BLOCKXSIZE", std::to_string(tileColumns).c_str());
        options.SetNameValue("BLOCKYSIZE", std::to_string(tileRows).c_str());
    }
    return options;
}

CPLStringList ScratchOptions()
{
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", std::to_string(LargeTile).c_str());
    options.SetNameValue("BLOCKYSIZE", std::to_string(LargeTile).c_str());
    options.SetNameValue("BIGTIFF", "IF_SAFER");
    options.SetNameValue("SPARSE_OK", "TRUE");
    return options;
}

namespace {

void CopyTo(GDALDatasetH source, const std::string& path, const char* driver, const CPLStringList& creation,
            const std::string& reportedPath, ErrorTrap& trap)
{
    DatasetPtr copy;
    if (std::string_view(driver) == "GTiff") {
        // Created and filled rather than copied: GDAL's copy reads the CRS
        // back from the new file and clones it, through PROJ's database,
        // whose one lock threads writing many files at once queue on.
        const int columns = GDALGetRasterXSize(source), rows = GDALGetRasterYSize(source);
        copy.reset(GDALCreate(GDALGetDriverByName(driver), path.c_str(), columns, rows, 1, GDT_Float32,
                              creation.List()));
        trap.Check(copy != nullptr, reportedPath, "cannot write the file");
        double transform[6];
        GDALGetGeoTransform(source, transform);
        GDALSetGeoTransform(copy.get(), transform);
        GDALSetSpatialRef(copy.get(), GDALGetSpatialRef(source));
        GDALRasterBandH from = GDALGetRasterBand(source, 1), to = GDALGetRasterBand(copy.get(), 1);
        int hasNoData = 0;
        const double noData = GDALGetRasterNoDataValue(from, &hasNoData);
        if (hasNoData) GDALSetRasterNoDataValue(to, noData);
        trap.Check(GDALDatasetCopyWholeRaster(source, copy.get(), nullptr, nullptr, nullptr) == CE_None,
                   reportedPath, "cannot write the file");
    } else {
        // The target is a fresh temporary file of ours: nothing to delete first.
        CPLStringList options(creation);
        options.SetNameValue("QUIET_DELETE_ON_CREATE_COPY", "NO");
        copy.reset(
            GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), source, FALSE, options.List(), nullptr, nullptr));
        trap.Check(copy != nullptr, reportedPath, "cannot write the file");
    }
    copy.reset();  // closing writes the rest
    trap.Check(true, reportedPath, "cannot write the file");
}

// gdalwarp -of GTiff -t_srs target [-ct operation] -r bilinear with the
// creation options; targetText is the target as the user named it.
void WarpTo(GDALDatasetH source, const std::string& path, const OGRSpatialReference& target,
            const std::string& targetText, const std::string& operation, const CPLStringList& creation,
            int threads, const std::string& reportedPath, ErrorTrap& trap)
{
    CPLStringList args;
    args.AddString("-of");
    args.AddString("GTiff");
    args.AddString("-t_srs");
    args.AddString(WktOf(target).c_str());
    if (!operation.empty()) {
        args.AddString("-ct");
        args.AddString(operation.c_str());
    }
    args.AddString("-r");
    args.AddString("bilinear");
    // The file of that name beside the target is ours, reserved for this.
    args.AddString("-overwrite");
    for (int i = 0; i < creation.size(); ++i) {
        args.AddString("-co");
        args.AddString(creation[i]);
    }
    if (threads != 1) {
        args.AddString("-multi");
        args.AddString("-wo");
        args.AddString(("NUM_THREADS=" + ThreadsText(threads)).c_str());
    }
    const WarpOptionsPtr warpOptions(GDALWarpAppOptionsNew(args.List(), nullptr));
    trap.Check(warpOptions != nullptr, reportedPath, "cannot set up the warp");
    GDALDatasetH sources[] = {source};
    int usageError = FALSE;
    DatasetPtr warped(GDALWarp(path.c_str(), nullptr, 1, sources, warpOptions.get(), &usageError));
    trap.Check(warped != nullptr, reportedPath, "cannot warp to " + targetText);
    warped.reset();
    trap.Check(true, reportedPath, "cannot write the file");
}

}  // namespace

void WriteDataset(GDALDatasetH source, const OGRSpatialReference& sourceSrs, const LonLatBox& extent,
                  const std::string& path, const std::string& reportedPath, const WriteOptions& options,
                  ErrorTrap& trap, DatumReport& datum)
{
    const char* driver = DriverName(options.Format);
    if (options.Crs.empty()) {
        const CPLStringList creation = CreationOptions(options.Format, options.Threads,
                                                       TileSize(GDALGetRasterXSize(source)),
                                                       TileSize(GDALGetRasterYSize(source)));
        CopyTo(source, path, driver, creation, reportedPath, trap);
        return;
    }
    const OGRSpatialReference target = SrsOfText(options.Crs, reportedPath);
    const DatumPlan plan = PlanTransformation(sourceSrs, target, extent);
    datum.Transformation = plan.Transformation;
    datum.Warnings = plan.Warnings;
    if (options.Format == FileFormat::GeoTiff) {
        WarpTo(source, path, target, options.Crs, plan.Operation,
               CreationOptions(options.Format, options.Threads, LargeTile, LargeTile), options.Threads, reportedPath,
               trap);
        return;
    }
    // A COG is warped as a plain GeoTIFF first: the COG driver's own warp
    // works block by block, which gives other cells than gdalwarp's output.
    const ScratchFile warped(reportedPath);
    WarpTo(source, warped.Path(), target, options.Crs, plan.Operation, ScratchOptions(), options.Threads, reportedPath,
           trap);
    const DatasetPtr plain(
        GDALOpenEx(warped.Path().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    trap.Check(plain != nullptr, reportedPath, "cannot read back the warped grid");
    CopyTo(plain.get(), path, driver, CreationOptions(options.Format, options.Threads, LargeTile, LargeTile),
           reportedPath, trap);
}

}  // namespace korvale::gis
