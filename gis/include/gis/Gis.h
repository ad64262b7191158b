// The GIS outputs of elevation grids: GeoTIFF and Cloud-Optimized GeoTIFF
// files of one grid or of a mosaic of many, in the grid's own CRS or warped to
// another; and for web tiles, rasters in any CRS read window by window and
// the web grid's coordinates mapped into a CRS. This is the interface of the GIS module, a shared library that
// alone links GDAL and PROJ; programs load it at run time only when a GIS
// output is asked for (GisLoader.h), since loading GDAL costs more than a
// whole listing conversion. Plain C++ and dem types only, no GDAL.
//
// Every call is independent and may run on any thread, several at once (each
// opens its own GDAL datasets); nothing is printed: errors (the program's
// one error type), warnings and the datum transformation come back in the
// Outcome, for the caller to print in its own order and language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "base/Error.h"
#include "base/Process.h"
#include "dem/DemGrid.h"

namespace korvale::gis {

enum class FileFormat {
    GeoTiff,  // tiled 256 x 256 (one tile for a smaller grid)
    Cog,      // GDAL's COG layout: 512 x 512 tiles, overviews (average)
};

/// How the tiles of a GeoTIFF or COG are compressed.
enum class Codec {
    Deflate,  // DEFLATE (level 6) with the floating-point predictor: what every reader reads
    Zstd,     // ZSTD level 1 with the floating-point predictor: lossless, about a quarter of the time
    /// LERC with ZSTD: every height within half the product's step (0.005 m
    /// for the XML DEMs, 0.05 m for 50 m sheets), so exact only after rounding
    /// to that step; the file's metadata says so (HEIGHT_ERROR_BOUND).
    Lerc,
};

struct WriteOptions {
    FileFormat Format = FileFormat::GeoTiff;
    /// Empty: the grid's own geographic CRS (EPSG:4301 for Tokyo, 4612 for
    /// JGD2000, 6668 for JGD2011/JGD2024). Otherwise the CRS to warp to, as
    /// "EPSG:n", a PROJ string or WKT (no file names or URLs), 2D geographic
    /// or projected (GisModule::RefusalOfCrs): bilinear, on the grid that
    /// `gdalwarp -t_srs CRS` chooses for the same input and transformation.
    std::string Crs;
    /// Threads GDAL may use for this one output (compression, warping);
    /// 0 for every core. Callers that write many outputs in parallel keep 1.
    int Threads = 1;
    Codec Compression = Codec::Deflate;
    /// Whether the output's directory is flushed once it is in place: true
    /// for a file written alone; a batch of outputs into one directory
    /// passes false and flushes the directory once at its end
    /// (base::FlushDirectoryOf).
    bool FlushDirectory = true;
    /// For WriteMosaic: write only part K of N (1 <= K <= N), the K-th of N
    /// bands of the mosaic's rows of tiles, as a file JoinMosaic takes; the
    /// whole mosaic when N is 1. Only in the grid's own CRS.
    int PartK = 1;
    int PartN = 1;
    /// For a part: what else shapes the sheets' heights (the caller's
    /// settings, as a number), alike in every part of one mosaic; the parts
    /// of mosaics of other sheets or of another PartRun are not joined.
    std::uint64_t PartRun = 0;
};

/// What became of one output. Error and Warnings are complete lines of the
/// form "PATH: reason", PATH the file concerned (the output, or an input of a
/// mosaic), UTF-8.
struct Outcome {
    /// Why the output was not written (the target is then left as it was),
    /// for each program to say in its language; nothing when it was written.
    /// What GDAL said stands in it in GDAL's own words.
    std::optional<base::Error> Failure;
    /// Failure's English text (its what()), empty when the output was written.
    std::string Error;
    /// What GDAL warned of while writing (the file was written).
    std::vector<std::string> Warnings;
    /// For a warped output, one line: the datum transformation taken
    /// ("datum transformation Tokyo to JGD2000 (2) (EPSG:6712), stated
    /// accuracy 0.2 m", or "no datum transformation (...)"); where it is
    /// taken outside its area of use for want of a grid, the accuracy that
    /// holds there instead ("..., outside its area of use here (the data lies
    /// in that of ...): accuracy there ..."). Empty without a warp.
    std::string Transformation;
    /// For a warped output, one line without a path for each datum grid that
    /// applies to the grid's area but was not found ("datum grid NAME not
    /// found (what it is, for which transformation); put it in ..."). The
    /// same for every output that meets it: callers tell each line once.
    std::vector<std::string> DatumWarnings;
    /// JoinMosaic only: the failure is in what was given (files that are no
    /// parts of one mosaic, or not all of its parts), not in reading or
    /// writing them.
    bool PartsRefused = false;

    bool Ok() const noexcept { return !Failure; }
};

/// One grid of a mosaic: Path names it in messages; Grid gives its lattice,
/// size and datum, and its heights unless the mosaic's loader supplies them.
struct MosaicSheet {
    std::string Path;
    dem::DemGrid Grid;
    /// The most memory its loader takes for it, bytes, while the mosaic holds
    /// it; 0: its grid's heights alone.
    std::uint64_t LoadBytes = 0;
};

/// Gives the whole grid (heights included) of sheet `index` of a mosaic, the
/// same lattice and size as its MosaicSheet::Grid. May be called from
/// several threads at once, once per index. Throws base::Error (or another
/// std::exception whose what() is "PATH: reason") when the sheet cannot be
/// read.
using SheetLoader = std::function<dem::DemGrid(std::size_t index)>;

/// Longitudes and latitudes of the web grid (WGS 84 degrees; JGD2011's
/// agree with them within the web grid's use) mapped into another CRS, for
/// sampling a lattice of that CRS at web tile pixels.
struct WebGridMapping {
    /// Empty when Map is there; otherwise why not ("PATH: reason").
    std::string Error;
    /// Maps n points in place, x the longitude and y the latitude in, the
    /// CRS's easting and northing (or longitude and latitude) out, infinity
    /// where PROJ cannot. Any thread, several at once.
    std::function<void(std::size_t n, double* x, double* y)> Map;
    /// As Outcome: the datum transformation taken, and the datum grids it lacked.
    std::string Transformation;
    std::vector<std::string> DatumWarnings;
};

/// What a unit of a CRS is on the ground: for a projected CRS, metres per
/// unit; for a geographic one (degrees), its ellipsoid, whose metres per
/// degree change with the latitude.
struct CrsGround {
    bool Geographic = false;
    double MetresPerUnit = 1.0;
    double SemiMajorAxis = 0.0;  // metres
    double E2 = 0.0;             // first eccentricity squared
};

/// A map made from heights (a relief map) to be written as a GeoTIFF: Byte
/// or Float32 samples, one band or four (RGBA, alpha 0 where a cell has no
/// value), on a north-up lattice of any CRS.
struct MapRaster {
    int Columns = 0;
    int Rows = 0;
    int Bands = 1;  // 1, or 4 for RGBA
    bool Float = false;  // Float32 samples, else Byte
    /// One band: the value of a cell without one.
    std::optional<double> NoData;
    /// The north-west corner and the steps, in the CRS's units.
    dem::GeoTransform Geo;
    /// "EPSG:n", a PROJ string or WKT.
    std::string Crs;
};

/// A map's file being written: its rows handed in as they are made, strip
/// by strip, so the map is never held whole. Used by one thread at a time.
/// Dropped without Finish, it leaves nothing behind.
class MapFile {
public:
    virtual ~MapFile() = default;
    /// The rows each strip should have (the file's tiles' height); the last
    /// strip has the rest.
    virtual int StripRows() const noexcept = 0;
    /// Rows [first, first + rows) of cells (rows of Columns x Bands samples,
    /// bands interleaved), after the rows before them. False once the file
    /// cannot be written; Finish then says why.
    virtual bool AddRows(int first, int rows, const std::uint8_t* cells) noexcept = 0;
    /// Completes the file once every row is in and puts it in its target's
    /// place, whole.
    virtual Outcome Finish() noexcept = 0;
};

/// A single-band raster DEM that GDAL reads (a GeoTIFF or COG, in any CRS),
/// read window by window; any thread, several at once (each read takes a
/// dataset of its own from a pool).
class DemRaster {
public:
    virtual ~DemRaster() = default;
    /// Its size and north-up geotransform, in its CRS's units.
    virtual int Columns() const noexcept = 0;
    virtual int Rows() const noexcept = 0;
    virtual const dem::GeoTransform& Geo() const noexcept = 0;
    /// True when its CRS is geographic on JGD2000, JGD2011 or WGS 84 (taken as
    /// the web grid's own longitudes and latitudes, no mapping needed).
    virtual bool WebGeographic() const noexcept = 0;
    /// The web grid into its CRS (empty Map when WebGeographic).
    virtual const WebGridMapping& Mapping() const noexcept = 0;
    /// Its extent in web grid degrees: west, south, east, north.
    virtual std::vector<double> Extent() const = 0;
    /// Its cell size in metres on the ground, the smaller of its two sides,
    /// at the latitude of its extent nearest the equator; and that latitude.
    virtual double CellMetres() const noexcept = 0;
    virtual double NearestLatitude() const noexcept = 0;
    /// Fills a window of its lattice (rows of stride floats, cells beyond the
    /// raster left as they are) with its heights, dem::NoData where it has
    /// none (its own nodata value, NaN); true when any cell has a value.
    /// Throws std::runtime_error ("PATH: reason") when GDAL cannot read it.
    virtual bool Read(int column, int row, int columns, int rows, float* heights, std::ptrdiff_t stride) const = 0;
    /// Its CRS as WKT (2019), for an output on its lattice.
    virtual std::string CrsWkt() const = 0;
    /// What a unit of its CRS is on the ground, for kernels that need the
    /// cells' size in metres.
    virtual CrsGround Ground() const noexcept = 0;
};

class GisModule {
public:
    virtual ~GisModule() = default;

    /// Writes one grid to target (UTF-8 path) as options say: Float32, nodata
    /// -9999 (dem::NoData), the CRS as its EPSG code, the geotransform
    /// grid.Geo. The file appears whole or not at all (written beside it
    /// under a temporary name, on disk before it is renamed over it).
    virtual Outcome WriteGrid(const dem::DemGrid& grid, const std::string& target,
                              const WriteOptions& options) noexcept = 0;

    /// Writes the mosaic of the sheets to target: each sheet at its exact
    /// lattice offset (dem::LayOutMosaic), no resampling; where sheets
    /// overlap, the later one's heights win except where it has NoData; cells
    /// no sheet covers are NoData, and a tile of the file without any value is
    /// left out (GDAL's SPARSE_OK: read as nodata, said in the file's
    /// metadata). The geotransform is the mosaic's lattice in correctly
    /// rounded degrees (dem::GeoOfTicks). Sheets on another lattice than the
    /// first one's are refused, one error naming them all. A COG's levels are
    /// those GDAL's COG driver makes of the same cells with AVERAGE, to the
    /// bit. The mosaic is never held whole: it is written in strips of tiles,
    /// each sheet loaded when the strips reach it and dropped once they have
    /// passed it, so the memory is a strip per level of the tiles that have a
    /// value (1 MB each; at most the mosaic's width, about twice that over a
    /// COG's levels) and the sheets two strips touch, whatever the number of
    /// rows and however much of the lattice is empty. What is held, the
    /// strips' bound, each sheet's grid while the strips pass it and its read
    /// while it loads (LoadBytes), is reserved of the process's memory budget
    /// first (base/MemoryBudget.h), so the mosaic fits it for any number of
    /// threads (sheets load side by side as far as it lets them); rows whose
    /// sheets would not fit even loaded one at a time fail, naming them and
    /// the sizes. With an empty loader every Grid holds its heights. Nothing
    /// is left behind when any step fails.
    virtual Outcome WriteMosaic(const std::vector<MosaicSheet>& sheets, const SheetLoader& load,
                                const std::string& target, const WriteOptions& options) noexcept = 0;

    /// Joins the parts WriteMosaic wrote of one mosaic (every part of 1 to N
    /// once, in any order) into target: the very bytes WriteMosaic writes of
    /// the whole mosaic with the parts' options. Only options.Threads and
    /// FlushDirectory count; the memory is the whole mosaic's writer's.
    /// Files that are no such parts, parts of different mosaics, a part
    /// missing or given twice are refused (Outcome::PartsRefused).
    virtual Outcome JoinMosaic(const std::vector<std::string>& parts, const std::string& target,
                               const WriteOptions& options) noexcept = 0;

    /// Why crs (as WriteOptions::Crs) cannot be an output's CRS, as a phrase
    /// ("'EPSG:4978' is a geocentric CRS (WGS 84 (EPSG:4978)); an output takes
    /// a 2D geographic or projected CRS, ..."); empty when it can. Compound,
    /// vertical, geocentric, 3D and engineering CRSs are refused, and a text
    /// that is no CRS GDAL can read; heights stay as GSI gives them.
    virtual std::string RefusalOfCrs(const std::string& crs) const noexcept = 0;

    /// The directory put ahead of PROJ's own search path when the module
    /// loaded, where PROJ finds the shipped datum grid tky2jgd.gsb, and the
    /// PatchJGD grid touhokutaiheiyouoki2011.gsb when one is put there:
    /// "datum" beside the module, or share/korvale/datum of an installation
    /// (cmake/KorvaleInstall.cmake). It stays for the life of the process (GDAL
    /// and PROJ keep what they found there).
    virtual std::string DatumDirectory() const = 0;

    /// The web grid mapped into crs (as WriteOptions::Crs, or "EPSG:4301" for
    /// the Tokyo datum) over box (west, south, east, north degrees), by the
    /// transformation a warp from crs to JGD2011 there takes (for the Tokyo
    /// datum GSI's grid, shipped beside the module), reversed.
    virtual WebGridMapping MappingOfWebGrid(const std::string& crs, const std::vector<double>& box) noexcept = 0;

    /// The raster at path (UTF-8): one band, north up. Throws base::Error
    /// ("PATH: reason") when it cannot be opened or is not such a raster.
    virtual std::unique_ptr<DemRaster> OpenDemRaster(const std::string& path) = 0;

    /// A map's file at target as options say (a GeoTIFF of 256 x 256 tiles,
    /// or a COG with AVERAGE overviews; DEFLATE, with the horizontal predictor
    /// for bytes and the floating-point one for floats), or why not.
    /// options.Crs must be empty: the map is made on its own grid.
    virtual std::unique_ptr<MapFile> CreateMap(const MapRaster& map, const std::string& target,
                                               const WriteOptions& options, Outcome& failure) noexcept = 0;
};

/// The module's one exported function, "KorvaleGisModule": the module's
/// interface when interfaceVersion is GisInterfaceVersion, null otherwise.
/// moduleDirectory (UTF-8) is where the module was loaded from; host is the
/// program's process state (base/Process.h), which the module's own base
/// adopts: one memory budget, one request to stop, one list of scratch files
/// for the signal handler.
inline constexpr int GisInterfaceVersion = 6;  // 6: mosaics in parts (WriteOptions::PartK, JoinMosaic)
inline constexpr const char* GisEntryPointName = "KorvaleGisModule";
using GisEntryPoint = GisModule* (*)(int interfaceVersion, const char* moduleDirectory, base::ProcessState* host);

}  // namespace korvale::gis
