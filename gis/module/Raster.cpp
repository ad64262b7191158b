/*
 * Turns height grids into GDAL datasets and writes them as GeoTIFF or COG, warping them when
 * another CRS is asked for. WriteDataset picks the way: a plain copy, a warp straight to GeoTIFF,
 * or a warp to a scratch GeoTIFF that is then copied into a COG. CRS text is first read by GDAL
 * and then judged by PROJ, so that kinds an output cannot take are refused before any file is
 * written. GDAL's failures are gathered by an ErrorTrap, which is checked after each step and
 * again after a dataset is closed, since closing still writes.
 */
#include "Raster.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include <cpl_conv.h>
#include <cpl_string.h>

#include "Output.h"
#include "TileCodec.h"
#include "WriteTiled.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::gis {

namespace {

using base::MessageId;

// Zero or less means every core, which GDAL spells ALL_CPUS.
std::string ThreadsText(int threads) { return threads <= 0 ? "ALL_CPUS" : std::to_string(threads); }


}  // namespace

// The reference points into the calling thread's own map. Later entries do not move it, but it
// ends with the thread and must not be handed to another.
const OGRSpatialReference& SrsOfDatum(dem::DemDatum datum)
{
    // A dataset given a CRS clones it, and GDAL's objects are not for two
    // threads at once: one per thread, not one per process.
    thread_local std::map<int, OGRSpatialReference> made;
    const int epsg = dem::EpsgOfDatum(datum);
    auto it = made.find(epsg);
    if (it == made.end()) {
        it = made.emplace(epsg, OGRSpatialReference()).first;
        it->second.importFromEPSG(epsg);
        // Without this GDAL keeps the authority's axis order, which for EPSG's geographic systems
        // is latitude first, while the grids here give x as longitude.
        it->second.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    return it->second;
}

namespace {

// The kind of a CRS an output cannot take ("a compound CRS (WGS 84 + EGM96
// height)"), nothing for a 2D geographic or projected one.
std::optional<base::Message> RefusedKind(PJ_CONTEXT* ctx, const PJ* crs)
{
    const std::string name = NameOf(crs);
    switch (proj_get_type(crs)) {
    case PJ_TYPE_BOUND_CRS: {
        // A CRS with a transformation to a hub attached (+towgs84, +nadgrids) is its base CRS.
        const ProjPtr baseCrs(proj_get_source_crs(ctx, crs));
        // Judged again as the base itself: a bound projected CRS passes, and a bound vertical one
        // is refused under the name of its base.
        if (baseCrs) return RefusedKind(ctx, baseCrs.get());
        return base::Message{MessageId::CrsBoundWithoutBase, {name}};
    }
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
        return std::nullopt;
    case PJ_TYPE_PROJECTED_CRS: {
        const ProjPtr cs(proj_crs_get_coordinate_system(ctx, crs));
        // Where PROJ gives no coordinate system the count is -1, which falls through to the
        // refusal below.
        const int axes = cs ? proj_cs_get_axis_count(ctx, cs.get()) : -1;
        // PROJ has no separate type for a projected CRS with a height axis, so the axes are
        // counted.
        if (axes == 2) return std::nullopt;
        return base::Message{MessageId::CrsProjectedAxes, {std::to_string(axes), name}};
    }
    case PJ_TYPE_COMPOUND_CRS: return base::Message{MessageId::CrsCompound, {name}};
    case PJ_TYPE_VERTICAL_CRS: return base::Message{MessageId::CrsVertical, {name}};
    case PJ_TYPE_GEOCENTRIC_CRS: return base::Message{MessageId::CrsGeocentric, {name}};
    case PJ_TYPE_GEOGRAPHIC_3D_CRS: return base::Message{MessageId::CrsGeographic3d, {name}};
    case PJ_TYPE_ENGINEERING_CRS: return base::Message{MessageId::CrsEngineering, {name}};
    default: return base::Message{MessageId::CrsOtherKind, {name}};
    }
}

// Reads crs as the warp will; why not when GDAL cannot.
std::optional<base::Message> ReadCrs(const std::string& crs, OGRSpatialReference& srs)
{
    // Has to exist before the call below, or the errors GDAL reports during it would not be
    // gathered.
    ErrorTrap trap;
    // The limitations keep GDAL from treating the text as a file to open or an address to fetch;
    // it has to describe the CRS itself.
    const OGRErr result = srs.SetFromUserInput(crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
    // An error reported along the way refuses the CRS even where GDAL returns success.
    if (result == OGRERR_NONE && trap.Failures().empty()) return std::nullopt;
    base::Message why{MessageId::GisBadCrs, {crs}};
    if (trap.Failures().empty()) return why;
    return base::Message{MessageId::WithDetail, {std::move(why), trap.Failures()}};
}

// Hands GDAL's reading of the CRS to PROJ as WKT and asks which kind it is. The text as the user
// gave it is used only in the message.
std::optional<base::Message> RefusalOfSrs(const OGRSpatialReference& srs, const std::string& crs)
{
    // Declared before the object made in it, so that it is destroyed after it.
    const ProjContextPtr context(proj_context_create());
    // PROJ would otherwise print its complaints to stderr; a failure shows as a null object
    // instead.
    proj_log_level(context.get(), PJ_LOG_NONE);
    const ProjPtr object(proj_create(context.get(), WktOf(srs).c_str()));
    const std::optional<base::Message> kind =
        object ? RefusedKind(context.get(), object.get()) : base::Message{MessageId::CrsUnreadableByProj, {}};
    if (!kind) return std::nullopt;
    return base::Message{MessageId::GisCrsRefused, {crs, *kind}};
}

}  // namespace

// Throws an error naming target when either check refuses the text. The axis order is set last, so
// that x is the easting or longitude for whoever uses the result.
OGRSpatialReference SrsOfText(const std::string& crs, const std::string& target)
{
    OGRSpatialReference srs;
    if (std::optional<base::Message> why = ReadCrs(crs, srs)) throw base::Error(target, std::move(*why));
    if (std::optional<base::Message> why = RefusalOfSrs(srs, crs)) throw base::Error(target, std::move(*why));
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// The same two checks as SrsOfText, in the same order, but with the reason returned as English
// text. An empty string means the CRS can be used.
std::string RefusalOfCrs(const std::string& crs)
{
    OGRSpatialReference srs;
    std::optional<base::Message> why = ReadCrs(crs, srs);
    if (!why) why = RefusalOfSrs(srs, crs);
    return why ? why->Text(base::Language::English) : std::string();
}

// Goes from the shape to the number of heights to the geotransform and throws at the first that
// fails. DatasetOfGrid needs the count to be right, since GDAL then reads Columns times Rows
// floats straight from the vector.
void CheckGrid(const dem::DemGrid& grid, const std::string& target)
{
    if (grid.Columns <= 0 || grid.Rows <= 0)
        throw base::Error(target, MessageId::GisGridNoCells, {std::to_string(grid.Columns), std::to_string(grid.Rows)});
    if (grid.Heights.size() != grid.CellCount())
        throw base::Error(target, MessageId::GisHeightCount,
                          {std::to_string(grid.Heights.size()), std::to_string(grid.CellCount())});
    const dem::GeoTransform& g = grid.Geo;
    // A NaN step fails the comparison with 0, and an infinite one the isfinite test. Both steps
    // must be positive; the southward direction of the rows is applied where the grid is used.
    if (!(std::isfinite(g.West) && std::isfinite(g.North) && g.ColumnStep > 0 && g.RowStep > 0 &&
          std::isfinite(g.ColumnStep) && std::isfinite(g.RowStep)))
        throw base::Error(target, MessageId::GisNoCellSize);
}

LonLatBox BoxOf(const dem::DemGrid& grid)
{
    const dem::GeoTransform& g = grid.Geo;
    // West, south, east, north, at the outer edges of the cells: with West 135, a step of 0.25 and
    // 4 columns the east edge is 136.
    return {g.West, g.North - grid.Rows * g.RowStep, g.West + grid.Columns * g.ColumnStep, g.North};
}

// The dataset does not copy the heights but points at them, so the grid must outlive it and its
// vector must not be resized meanwhile. Null is returned when GDAL cannot make the dataset or its
// band.
DatasetPtr DatasetOfGrid(const dem::DemGrid& grid, const OGRSpatialReference& srs)
{
    // Made with no bands, because the one band is added below with the address of existing memory.
    DatasetPtr dataset(GDALCreate(GDALGetDriverByName("MEM"), "", grid.Columns, grid.Rows, 0, GDT_Float32, nullptr));
    if (!dataset) return dataset;
    // GDAL's own text form of a pointer, which its MEM driver reads back.
    char pointer[64] = "DATAPOINTER=";
    // The prefix takes 12 characters, which leaves 52 for the address. The rest of the array
    // starts as zeros, so the text stays terminated.
    const std::size_t prefix = std::char_traits<char>::length(pointer);
    // The const is cast away only for GDAL's interface. Writing to this band would change the
    // caller's heights.
    CPLPrintPointer(pointer + prefix, const_cast<float*>(grid.Heights.data()), static_cast<int>(sizeof pointer - prefix));
    char* bandOptions[] = {pointer, nullptr};
    if (GDALAddBand(dataset.get(), GDT_Float32, bandOptions) != CE_None) return nullptr;
    // In GDAL's order: x origin, x step, rotation, y origin, rotation, y step. The last is
    // negative because rows run south from North.
    double transform[6] = {grid.Geo.West, grid.Geo.ColumnStep, 0.0, grid.Geo.North, 0.0, -grid.Geo.RowStep};
    GDALSetGeoTransform(dataset.get(), transform);
    GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(const_cast<OGRSpatialReference*>(&srs)));
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1), dem::NoData);
    return dataset;
}

const char* DriverName(FileFormat format) { return format == FileFormat::Cog ? "COG" : "GTiff"; }

// TIFF wants tile sides in multiples of 16, so a raster smaller than LargeTile gets its size
// rounded up: 100 cells give 112, and 0 gives 16.
int TileSize(int cells) { return cells >= LargeTile ? LargeTile : (std::max(cells, 1) + 15) / 16 * 16; }

// The tile size is used for GeoTIFF only; the COG branch sets none, and there the two arguments
// have no effect.
CPLStringList CreationOptions(FileFormat format, const WriteOptions& write, int tileColumns, int tileRows,
                              dem::DemProduct product)
{
    CPLStringList options;
    const bool lerc = write.Compression == Codec::Lerc;
    options.SetNameValue("COMPRESS", lerc ? "LERC_ZSTD" : write.Compression == Codec::Zstd ? "ZSTD" : "DEFLATE");
    // Level 1 is among Zstandard's fastest. It is set for plain ZSTD only, not for LERC_ZSTD.
    if (write.Compression == Codec::Zstd) options.SetNameValue("ZSTD_LEVEL", "1");
    if (lerc) {
        // to_chars writes a decimal point whatever the locale, which GDAL needs to read the number
        // back. One byte is held back for the terminator it does not write.
        char error[32];
        *std::to_chars(error, error + sizeof error - 1, LercMaxError(product)).ptr = '\0';
        options.SetNameValue("MAX_Z_ERROR", error);
    }
    options.SetNameValue("NUM_THREADS", ThreadsText(write.Threads).c_str());
    // Classic TIFF unless the file could pass 4 GB.
    options.SetNameValue("BIGTIFF", "IF_SAFER");
    if (format == FileFormat::Cog) {
        // The same predictor as the GeoTIFF branch's 3, by the name the COG driver takes. LERC has
        // its own way of coding floats, so it gets none.
        if (!lerc) options.SetNameValue("PREDICTOR", "FLOATING_POINT");
        // Heights are averaged into overviews: no overshoot as with cubic.
        options.SetNameValue("RESAMPLING", "AVERAGE");
    } else {
        if (!lerc) options.SetNameValue("PREDICTOR", "3");  // floating point
        options.SetNameValue("TILED", "YES");
        options.SetNameValue("BLOCKXSIZE", std::to_string(tileColumns).c_str());
        options.SetNameValue("BLOCKYSIZE", std::to_string(tileRows).c_str());
    }
    return options;
}

void SetCodecMetadata(GDALDatasetH dataset, Codec codec, dem::DemProduct product)
{
    for (const auto& [name, value] : CodecMetadata(codec, LercMaxError(product)))
        GDALSetMetadataItem(dataset, name.c_str(), value.c_str(), nullptr);
}

// For a file that is read back once and removed: no compression is asked for, and SPARSE_OK lets
// blocks without data stay out of the file.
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

using MetadataItems = std::vector<std::pair<std::string, std::string>>;

void SetMetadata(GDALDatasetH dataset, const MetadataItems& items)
{
    for (const auto& [name, value] : items) GDALSetMetadataItem(dataset, name.c_str(), value.c_str(), nullptr);
}

// The COG driver takes a copy's metadata from its source, which is then open
// for update (a MEM dataset, or a scratch file of ours).
void CopyTo(GDALDatasetH source, const std::string& path, const char* driver, const CPLStringList& creation,
            const MetadataItems& metadata, const std::string& reportedPath, ErrorTrap& trap)
{
    DatasetPtr copy;
    if (std::string_view(driver) == "GTiff") {
        // Created and filled rather than copied: GDAL's copy reads the CRS
        // back from the new file and clones it, through PROJ's database,
        // whose one lock threads writing many files at once queue on.
        const int columns = GDALGetRasterXSize(source), rows = GDALGetRasterYSize(source);
        // The transform, CRS, no-data value and metadata are all set before the cells are written,
        // so the TIFF's directory need not be written again behind them.
        copy.reset(GDALCreate(GDALGetDriverByName(driver), path.c_str(), columns, rows, 1, GDT_Float32,
                              creation.List()));
        // Checked at once, because the calls below need a dataset that exists.
        trap.Check(copy != nullptr, reportedPath, MessageId::CannotWrite);
        double transform[6];
        GDALGetGeoTransform(source, transform);
        GDALSetGeoTransform(copy.get(), transform);
        GDALSetSpatialRef(copy.get(), GDALGetSpatialRef(source));
        GDALRasterBandH from = GDALGetRasterBand(source, 1), to = GDALGetRasterBand(copy.get(), 1);
        int hasNoData = 0;
        const double noData = GDALGetRasterNoDataValue(from, &hasNoData);
        // Copied only where the source has one: GDAL returns a number here even when none is set,
        // and the flag tells the two apart.
        if (hasNoData) GDALSetRasterNoDataValue(to, noData);
        SetMetadata(copy.get(), metadata);
        trap.Check(GDALDatasetCopyWholeRaster(source, copy.get(), nullptr, StopProgress, nullptr) == CE_None,
                   reportedPath, MessageId::CannotWrite);
    } else {
        // The target is a fresh temporary file of ours: nothing to delete first.
        CPLStringList options(creation);
        options.SetNameValue("QUIET_DELETE_ON_CREATE_COPY", "NO");
        // Must come before the copy is made, and leaves the items on the source as well.
        SetMetadata(source, metadata);
        copy.reset(
            GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), source, FALSE, options.List(), StopProgress, nullptr));
        trap.Check(copy != nullptr, reportedPath, MessageId::CannotWrite);
    }
    copy.reset();  // closing writes the rest
    // The condition itself cannot fail; what counts is whether GDAL reported an error while
    // closing, as it would on a full disk.
    trap.Check(true, reportedPath, MessageId::CannotWrite);
}

// gdalwarp -of GTiff -t_srs target [-ct operation] -r bilinear with the
// creation options; targetText is the target as the user named it.
void WarpTo(GDALDatasetH source, const std::string& path, const OGRSpatialReference& target,
            const std::string& targetText, const std::string& operation, const CPLStringList& creation,
            const MetadataItems& metadata, int threads, const std::string& reportedPath, ErrorTrap& trap)
{
    CPLStringList args;
    args.AddString("-of");
    args.AddString("GTiff");
    args.AddString("-t_srs");
    // The WKT of the CRS already read and checked, so GDAL does not interpret the user's text a
    // second time.
    args.AddString(WktOf(target).c_str());
    // Without an operation GDAL chooses the transformation between the two systems itself.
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
    // A count of 1 leaves the warp on one thread. Otherwise -multi lets reading and computing
    // overlap, and NUM_THREADS sets how many threads compute; 0 becomes ALL_CPUS here too.
    if (threads != 1) {
        args.AddString("-multi");
        args.AddString("-wo");
        args.AddString(("NUM_THREADS=" + ThreadsText(threads)).c_str());
    }
    const WarpOptionsPtr warpOptions(GDALWarpAppOptionsNew(args.List(), nullptr));
    // Null options must stop here, as the next call sets the progress function on them.
    trap.Check(warpOptions != nullptr, reportedPath, MessageId::GisCannotSetUpWarp);
    GDALWarpAppOptionsSetProgress(warpOptions.get(), StopProgress, nullptr);
    GDALDatasetH sources[] = {source};
    int usageError = FALSE;
    DatasetPtr warped(GDALWarp(path.c_str(), nullptr, 1, sources, warpOptions.get(), &usageError));
    trap.Check(warped != nullptr, reportedPath, MessageId::GisCannotWarp, {targetText});
    SetMetadata(warped.get(), metadata);
    // Closed before the last check for the same reason as in CopyTo: cached blocks are written
    // only now.
    warped.reset();
    trap.Check(true, reportedPath, MessageId::CannotWrite);
}

}  // namespace

// The file is written to path, while errors name reportedPath, the output the user knows. datum is
// filled in only when a CRS is asked for; a plain copy leaves it untouched.
void WriteDataset(GDALDatasetH source, const OGRSpatialReference& sourceSrs, const LonLatBox& extent,
                  dem::DemProduct product, const std::string& path, const std::string& reportedPath,
                  const WriteOptions& options, ErrorTrap& trap, DatumReport& datum)
{
    const char* driver = DriverName(options.Format);
    const MetadataItems metadata = CodecMetadata(options.Compression, LercMaxError(product));
    // No CRS means the grid keeps its own, and the tiles are fitted to the raster's known size.
    if (options.Crs.empty()) {
        const CPLStringList creation = CreationOptions(options.Format, options, TileSize(GDALGetRasterXSize(source)),
                                                       TileSize(GDALGetRasterYSize(source)), product);
        CopyTo(source, path, driver, creation, metadata, reportedPath, trap);
        return;
    }
    // Throws for a CRS that cannot be used, before the transformation is planned or anything
    // written.
    const OGRSpatialReference target = SrsOfText(options.Crs, reportedPath);
    const DatumPlan plan = PlanTransformation(sourceSrs, target, extent);
    datum.Transformation = plan.Transformation;
    datum.Warnings = plan.Warnings;
    // The size after the warp is not known yet, so the tiles are LargeTile whatever the source's
    // size.
    const CPLStringList creation = CreationOptions(options.Format, options, LargeTile, LargeTile, product);
    if (options.Format == FileFormat::GeoTiff) {
        WarpTo(source, path, target, options.Crs, plan.Operation, creation, metadata, options.Threads, reportedPath,
               trap);
        return;
    }
    // A COG is warped as a plain GeoTIFF first: the COG driver's own warp
    // works block by block, which gives other cells than gdalwarp's output.
    const base::ScratchFile warped(base::PathOfUtf8(reportedPath));
    const std::string warpedPath = base::Utf8OfPath(warped.Path());
    // Neither the codec nor its metadata is applied to the scratch file. Both come with the copy
    // below, so a lossy codec acts on the cells only once.
    WarpTo(source, warpedPath, target, options.Crs, plan.Operation, ScratchOptions(), {}, options.Threads,
           reportedPath, trap);
    // Declared after the scratch file, so it is closed before that file is removed; Windows does
    // not remove a file that is still open.
    const DatasetPtr plain(GDALOpenEx(warpedPath.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr));
    trap.Check(plain != nullptr, reportedPath, MessageId::GisCannotReadBackWarp);
    CopyTo(plain.get(), path, driver, creation, metadata, reportedPath, trap);
}

}  // namespace korvale::gis
