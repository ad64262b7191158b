/*
 * Writes a map raster strip by strip into a scratch file, which is committed to the target only
 * once it is complete. For a GeoTIFF the strips go straight into that file; for a COG they go into
 * a plain copy, which Finish reads back and converts. Rows arrive through AddRows after
 * construction, and Finish ends the work. The first failure is kept: from then on AddRows writes
 * nothing and Finish returns that failure without committing.
 */
#include "MapWriter.h"

#include <cmath>
#include <optional>

#include <cpl_string.h>
#include <ogr_spatialref.h>

#include "ErrorTrap.h"
#include "Handles.h"
#include "Raster.h"
#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::gis {

namespace {

using base::MessageId;

// A map is compressed with DEFLATE: the other codecs are for heights (the
// product, which sets LERC's error bound, plays no part).
CPLStringList MapCreationOptions(FileFormat format, int threads, int tileColumns, int tileRows)
{
    WriteOptions deflate;
    deflate.Threads = threads;
    deflate.Compression = Codec::Deflate;
    return CreationOptions(format, deflate, tileColumns, tileRows, dem::DemProduct::Dem5A);
}

// The creation options of the file itself: DEFLATE with the predictor that
// suits the samples, an RGBA map's fourth band its unassociated alpha.
CPLStringList FinalOptions(const MapRaster& map, int threads, int tileColumns, int tileRows)
{
    CPLStringList options = MapCreationOptions(FileFormat::GeoTiff, threads, tileColumns, tileRows);
    // Predictor 2 stores the difference from the neighbouring sample, so bytes 10, 12, 13 become
    // 10, 2, 1, which DEFLATE packs better; 3 is the counterpart for floating-point samples.
    options.SetNameValue("PREDICTOR", map.Float ? "3" : "2");
    if (map.Bands == 4) {
        options.SetNameValue("PHOTOMETRIC", "RGB");
        options.SetNameValue("ALPHA", "YES");
    }
    return options;
}

// The constructor reports failure by throwing, while AddRows and Finish are noexcept and put
// theirs in m_failure.
class GdalMapFile final : public MapFile {
public:
    GdalMapFile(const MapRaster& map, const std::string& target, const WriteOptions& options)
        : m_map(map), m_target(target), m_options(options), m_file(base::PathOfUtf8(target))
    {
        const dem::GeoTransform& g = map.Geo;
        if (map.Columns <= 0 || map.Rows <= 0)
            throw base::Error(target, MessageId::GisGridNoCells, {std::to_string(map.Columns), std::to_string(map.Rows)});
        // Written as a negated conjunction so that NaN is refused too: each comparison with NaN is
        // false. An infinite step passes the test against 0, hence the separate isfinite calls.
        if (!(std::isfinite(g.West) && std::isfinite(g.North) && g.ColumnStep > 0 && g.RowStep > 0 &&
              std::isfinite(g.ColumnStep) && std::isfinite(g.RowStep)))
            throw base::Error(target, MessageId::GisNoCellSize);
        // Nothing here reprojects, so a target CRS in the options is refused rather than ignored.
        if ((map.Bands != 1 && map.Bands != 4) || !options.Crs.empty())
            throw base::Error(target, MessageId::Unexpected, {"a map of 1 or 4 bands, made on its own grid"});
        ErrorTrap trap;
        // The limitations keep GDAL from taking the text as the name of a file or web address to
        // read the CRS from.
        if (m_srs.SetFromUserInput(map.Crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
            OGRERR_NONE)
            throw base::Error(target, MessageId::GisBadCrs, {map.Crs.substr(0, 80)});
        // The geotransform puts x (east or longitude) first; without this a CRS such as EPSG:4326
        // would count latitude as its first axis.
        m_srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (options.Format == FileFormat::GeoTiff) {
            // A strip is as high as a tile of the file, so strips of this height fill whole tiles
            // and no compressed tile has to be written twice.
            m_stripRows = TileSize(map.Rows);
            m_dataset = Create(base::Utf8OfPath(m_file.Path()),
                               FinalOptions(map, options.Threads, TileSize(map.Columns), m_stripRows));
        } else {
            // A COG is made by GDAL's driver from a plain tiled copy, which
            // it reads back for the overviews.
            m_plain.emplace(base::PathOfUtf8(target));
            m_stripRows = LargeTile;
            m_dataset = Create(base::Utf8OfPath(m_plain->Path()), ScratchOptions());
        }
        // Create does not look at the results of its setter calls; a failure they report is caught
        // here, because Check throws for collected failures even when there is a dataset.
        trap.Check(m_dataset != nullptr, target, MessageId::GisCannotCreateFile);
        Keep(trap);
    }

    int StripRows() const noexcept override { return m_stripRows; }

    // Writes rows lines starting at line first, from cells with the bands interleaved by pixel and
    // no padding between lines. The window must lie inside the map, so the last strip has to be
    // shortened to the rows that remain. False means that this or an earlier call failed.
    bool AddRows(int first, int rows, const std::uint8_t* cells) noexcept override
    {
        if (m_failure) return false;
        try {
            ErrorTrap trap;
            // Byte spacings for GDAL: an RGBA map 1000 columns wide has sample 1, cell 4 and lines
            // of 4000 bytes; a one-band float map has sample 4, cell 4 and also 4000.
            const int sample = m_map.Float ? 4 : 1;
            const int cell = sample * m_map.Bands;
            const CPLErr written = GDALDatasetRasterIO(
                m_dataset.get(), GF_Write, 0, first, m_map.Columns, rows, const_cast<std::uint8_t*>(cells),
                m_map.Columns, rows, m_map.Float ? GDT_Float32 : GDT_Byte, m_map.Bands, nullptr, cell,
                cell * m_map.Columns, sample);
            // A finished row of tiles goes to the file now, not at the end.
            GDALFlushCache(m_dataset.get());
            // Checked after the flush because compressing and writing the tiles may fail only
            // there, and the flush's own result is not looked at.
            trap.Check(written == CE_None, m_target, MessageId::CannotWrite);
            Keep(trap);
        } catch (const base::Error& e) {
            m_failure = e;
        } catch (const std::exception& e) {
            m_failure = base::Error(m_target, MessageId::Unexpected, {e.what()});
        }
        return !m_failure;
    }

    // Closes the dataset, so no AddRows may follow. Each stage is checked before the next begins,
    // and Commit comes last, so an error in closing or converting leaves the output uncommitted.
    Outcome Finish() noexcept override
    {
        Outcome outcome;
        if (!m_failure) {
            try {
                base::MemoryGuarded(m_target, [&] {
                    ErrorTrap trap;
                    m_dataset.reset();  // closing writes the rest
                    // Closing through the smart pointer gives no result, so ok is simply true and
                    // a failed last write shows only in the trap's messages.
                    trap.Check(true, m_target, MessageId::CannotWrite);
                    if (m_plain) {
                        const std::string plainPath = base::Utf8OfPath(m_plain->Path());
                        const DatasetPtr source(
                            GDALOpenEx(plainPath.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
                        trap.Check(source != nullptr, m_target, MessageId::GisCannotReadBackMosaic);
                        CPLStringList cog = MapCreationOptions(FileFormat::Cog, m_options.Threads, LargeTile, LargeTile);
                        cog.SetNameValue("PREDICTOR", "YES");  // horizontal for bytes, floating point for floats
                        // By default GDAL first deletes a dataset it finds at the destination;
                        // this path belongs to m_file, so that is turned off.
                        cog.SetNameValue("QUIET_DELETE_ON_CREATE_COPY", "NO");
                        const std::string path = base::Utf8OfPath(m_file.Path());
                        DatasetPtr copy(GDALCreateCopy(GDALGetDriverByName("COG"), path.c_str(), source.get(), FALSE,
                                                       cog.List(), nullptr, nullptr));
                        trap.Check(copy != nullptr, m_target, MessageId::CannotWrite);
                        // The copy is closed and checked again before Commit, since its last
                        // writes may fail only on closing.
                        copy.reset();
                        trap.Check(true, m_target, MessageId::CannotWrite);
                    }
                    Keep(trap);
                    m_file.Commit();
                });
            } catch (const base::Error& e) {
                m_failure = e;
            } catch (const std::exception& e) {
                m_failure = base::Error(m_target, MessageId::Unexpected, {e.what()});
            }
        }
        // A failed outcome carries the error alone; warnings gathered earlier are left out.
        if (m_failure) {
            outcome.Failure = m_failure;
            outcome.Error = m_failure->what();
            return outcome;
        }
        outcome.Warnings = m_warnings;
        return outcome;
    }

private:
    DatasetPtr Create(const std::string& path, const CPLStringList& options)
    {
        DatasetPtr dataset(GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), m_map.Columns, m_map.Rows,
                                      m_map.Bands, m_map.Float ? GDT_Float32 : GDT_Byte, options.List()));
        if (!dataset) return dataset;
        // Rows run southward from the north edge, hence the negative step: with North 36 and
        // RowStep 0.5, row 2 starts at 36 - 2 * 0.5 = 35.
        double transform[6] = {m_map.Geo.West, m_map.Geo.ColumnStep, 0.0, m_map.Geo.North, 0.0, -m_map.Geo.RowStep};
        GDALSetGeoTransform(dataset.get(), transform);
        GDALSetSpatialRef(dataset.get(), OGRSpatialReference::ToHandle(&m_srs));
        // NoData is applied to one-band maps only; with four bands the alpha band carries
        // transparency and a NoData value is ignored.
        if (m_map.Bands == 4) {
            const GDALColorInterp colours[] = {GCI_RedBand, GCI_GreenBand, GCI_BlueBand, GCI_AlphaBand};
            for (int b = 0; b < 4; ++b)
                GDALSetRasterColorInterpretation(GDALGetRasterBand(dataset.get(), b + 1), colours[b]);
        } else if (m_map.NoData) {
            GDALSetRasterNoDataValue(GDALGetRasterBand(dataset.get(), 1), *m_map.NoData);
        }
        return dataset;
    }

    // A trap drops repeats only within its own life, and each AddRows has a new one, so a warning
    // raised by three strips is kept three times.
    void Keep(const ErrorTrap& trap)
    {
        for (std::string& w : trap.Warnings(m_target)) m_warnings.push_back(std::move(w));
    }

    MapRaster m_map;
    std::string m_target;
    WriteOptions m_options;
    OGRSpatialReference m_srs;
    base::ScratchFile m_file;                  // the output, until it is complete
    std::optional<base::ScratchFile> m_plain;  // a COG's plain copy
    // Declared after both scratch files: members are destroyed in reverse order, so GDAL closes
    // its file before the ScratchFile objects go, even when Finish was not called.
    DatasetPtr m_dataset;
    int m_stripRows = LargeTile;
    std::optional<base::Error> m_failure;
    std::vector<std::string> m_warnings;
};

}  // namespace

// Throws base::Error when the map is refused or the file cannot be created, so a returned object
// is ready for AddRows.
std::unique_ptr<MapFile> CreateMapFile(const MapRaster& map, const std::string& target, const WriteOptions& options)
{
    return std::make_unique<GdalMapFile>(map, target, options);
}

}  // namespace korvale::gis
