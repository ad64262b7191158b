// The module's one entry point and the interface behind it.
#include <algorithm>
#include <mutex>
#include <new>

#include <cpl_conv.h>
#include <gdal.h>

#include "Datum.h"
#include "ErrorTrap.h"
#include "MapWriter.h"
#include "Mosaic.h"
#include "MosaicPart.h"
#include "Output.h"
#include "Raster.h"
#include "WriteTiled.h"
#include "WebGrid.h"
#include "base/Error.h"
#include "gis/Gis.h"

#if defined(_WIN32)
#define KORVALE_GIS_EXPORT extern "C" __declspec(dllexport)
#else
#define KORVALE_GIS_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace korvale::gis {

namespace {

// While it lives, GDAL on this thread does not list a directory when it
// opens a file there: an output's directory grows by a file per output, and
// GDAL would read all of it at each open looking for side files, which ours
// never have.
class NoDirectoryListing {
public:
    NoDirectoryListing() { CPLSetThreadLocalConfigOption(Option, "EMPTY_DIR"); }
    ~NoDirectoryListing() { CPLSetThreadLocalConfigOption(Option, nullptr); }
    NoDirectoryListing(const NoDirectoryListing&) = delete;
    NoDirectoryListing& operator=(const NoDirectoryListing&) = delete;

private:
    static constexpr const char* Option = "GDAL_DISABLE_READDIR_ON_OPEN";
};

// Runs write, turning what it throws into the outcome's error.
template <typename Write>
Outcome Guarded(const std::string& target, Write&& write) noexcept
{
    Outcome outcome;
    const NoDirectoryListing noListing;
    try {
        base::MemoryGuarded(target, [&] {
            ErrorTrap trap;
            DatumReport datum;
            write(trap, datum);
            outcome.Warnings = trap.Warnings(target);
            outcome.Transformation = std::move(datum.Transformation);
            outcome.DatumWarnings = std::move(datum.Warnings);
        });
    } catch (const base::Error& error) {
        outcome.Failure = error;
    } catch (const std::exception& e) {
        outcome.Failure = base::Error(target, base::MessageId::Unexpected, {e.what()});
    }
    if (outcome.Failure) {
        outcome.Error = outcome.Failure->what();
        outcome.Transformation.clear();
        outcome.DatumWarnings.clear();
    }
    return outcome;
}

class Module final : public GisModule {
public:
    explicit Module(const std::string& moduleDirectory)
    {
        ErrorTrap trap;
        // Nothing of GDAL's reaches the console: every call collects its own
        // messages; what comes from elsewhere (GDAL's worker threads) is dropped.
        CPLSetErrorHandler(CPLQuietErrorHandler);
        // No .aux.xml side files beside outputs or inputs.
        CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
        GDALAllRegister();
        // Rasters only: before it creates a file GDAL asks every driver
        // whether it knows the (empty) file, and some vector drivers answer
        // by opening it, one through PROJ's database, whose single lock
        // threads writing many outputs at once then queue on.
        for (int i = GDALGetDriverCount() - 1; i >= 0; --i) {
            GDALDriverH driver = GDALGetDriver(i);
            if (GDALGetMetadataItem(driver, GDAL_DCAP_RASTER, nullptr) != nullptr) continue;
            GDALDeregisterDriver(driver);
            GDALDestroyDriver(driver);  // a driver taken out of the manager is ours to free
        }
        m_datumDirectory = DatumDirectoryOf(moduleDirectory);
        PutDatumDirectoryOnSearchPath(m_datumDirectory);
    }

    Outcome WriteGrid(const dem::DemGrid& grid, const std::string& target,
                      const WriteOptions& options) noexcept override
    {
        return Guarded(target, [&](ErrorTrap& trap, DatumReport& datum) {
            CheckGrid(grid, target);
            if (WritesItself(options)) {
                TiledSource source = TiledSourceOf(grid);
                source.Fill = [&](int first, int rows, const StripBlocks& blocks) {
                    for (int t = 0; t < blocks.Tiles; ++t) {
                        const int left = t * blocks.TileColumns;
                        const int width = std::min(blocks.TileColumns, grid.Columns - left);
                        float* block = blocks.At(t);
                        for (int y = 0; y < rows; ++y)
                            std::copy_n(grid.Heights.data() + grid.IndexOf(first + y, left), width,
                                        block + static_cast<std::size_t>(y) * static_cast<std::size_t>(blocks.TileColumns));
                    }
                };
                WriteTiled(source, options, target, false);
                return;
            }
            const OGRSpatialReference& srs = SrsOfDatum(grid.Datum);
            const DatasetPtr dataset = DatasetOfGrid(grid, srs);
            trap.Check(dataset != nullptr, target, base::MessageId::GisCannotHoldGrid);
            WriteByPath(
                target,
                [&](const std::string& path) {
                    WriteDataset(dataset.get(), srs, BoxOf(grid), grid.Product, path, target, options, trap, datum);
                },
                options.FlushDirectory);
        });
    }

    Outcome WriteMosaic(const std::vector<MosaicSheet>& sheets, const SheetLoader& load, const std::string& target,
                        const WriteOptions& options) noexcept override
    {
        return Guarded(target, [&](ErrorTrap& trap, DatumReport& datum) {
            WriteMosaicFile(sheets, load, target, options, trap, datum);
        });
    }

    Outcome JoinMosaic(const std::vector<std::string>& parts, const std::string& target,
                       const WriteOptions& options) noexcept override
    {
        Outcome outcome = Guarded(target, [&](ErrorTrap&, DatumReport&) { JoinMosaicParts(parts, target, options); });
        outcome.PartsRefused = outcome.Failure && RefusesParts(outcome.Failure->Id());
        return outcome;
    }

    std::string RefusalOfCrs(const std::string& crs) const noexcept override
    {
        try {
            return gis::RefusalOfCrs(crs);
        } catch (const std::exception& e) {
            return std::string("cannot read the CRS '") + crs + "': " + e.what();
        }
    }

    std::string DatumDirectory() const override { return m_datumDirectory; }

    WebGridMapping MappingOfWebGrid(const std::string& crs, const std::vector<double>& box) noexcept override
    {
        return MappingGuarded(crs, [&] { return gis::MappingOfWebGrid(crs, box); });
    }

    WebGridMapping MappingToWebGrid(const std::string& crs, const std::vector<double>& box) noexcept override
    {
        return MappingGuarded(crs, [&] { return gis::MappingToWebGrid(crs, box); });
    }

    std::unique_ptr<DemRaster> OpenDemRaster(const std::string& path) override { return gis::OpenDemRaster(path); }

    std::unique_ptr<MapFile> CreateMap(const MapRaster& map, const std::string& target, const WriteOptions& options,
                                       Outcome& failure) noexcept override
    {
        std::unique_ptr<MapFile> file;
        failure = Guarded(target, [&](ErrorTrap&, DatumReport&) { file = CreateMapFile(map, target, options); });
        return file;
    }

private:
    // A mapping, or why there is none.
    template <typename Make>
    static WebGridMapping MappingGuarded(const std::string& crs, Make&& make) noexcept
    {
        try {
            ErrorTrap trap;
            return make();
        } catch (const std::exception& e) {
            WebGridMapping failed;
            failed.Error = crs + ": " + e.what();
            return failed;
        }
    }

    std::string m_datumDirectory;
};

}  // namespace

}  // namespace korvale::gis

KORVALE_GIS_EXPORT korvale::gis::GisModule* KorvaleGisModule(int interfaceVersion, const char* moduleDirectory,
                                                             korvale::base::ProcessState* host)
{
    if (interfaceVersion != korvale::gis::GisInterfaceVersion) return nullptr;
    korvale::base::AdoptProcessState(host);
    static std::once_flag once;
    static korvale::gis::Module* module = nullptr;
    std::call_once(once, [&] { module = new korvale::gis::Module(moduleDirectory ? moduleDirectory : ""); });
    return module;
}
