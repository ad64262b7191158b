// What web tiles need of GDAL and PROJ: the web grid's longitudes and
// latitudes mapped into another CRS by the transformation a warp would take,
// and single-band rasters in any CRS read window by window.
#include "WebGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <ogr_spatialref.h>

#include "Datum.h"
#include "ErrorTrap.h"
#include "Handles.h"
#include "Raster.h"

namespace korvale::gis {

namespace {

using base::MessageId;

// OGR made the object, so OGR has to destroy it: DestroyCT frees it on the library's side.
struct TransformCloser {
    void operator()(OGRCoordinateTransformation* t) const noexcept { OGRCoordinateTransformation::DestroyCT(t); }
};
using TransformPtr = std::unique_ptr<OGRCoordinateTransformation, TransformCloser>;

// Transformations are not for two threads at once: each call takes one of
// its own from the pool, cloned from the first.
class TransformPool {
public:
    explicit TransformPool(TransformPtr first) : m_first(std::move(first)) {}

    // Maps n points in place. A point that cannot be mapped comes back with both coordinates
    // infinite, which is how a caller tells it from the others, since nothing is returned or
    // thrown for it.
    void Map(std::size_t n, double* x, double* y)
    {
        TransformPtr t;
        {
            // The lock covers taking and giving back, not Transform itself, so calls run side by
            // side. The pool grows to the largest number of calls that ran at once.
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                t = std::move(m_free.back());
                m_free.pop_back();
            } else {
                // Cloned under the lock because m_first is shared; it serves as the pattern for
                // clones and does no mapping itself.
                t.reset(m_first->Clone());
            }
        }
        std::vector<int> ok(n);
        // A failed clone or a false result counts against the whole batch, whatever the single
        // flags say.
        if (!t || !t->Transform(n, x, y, nullptr, ok.data()))
            std::fill(ok.begin(), ok.end(), 0);
        for (std::size_t i = 0; i < n; ++i)
            if (!ok[i]) x[i] = y[i] = std::numeric_limits<double>::infinity();
        if (!t) return;
        const std::lock_guard lock(m_mutex);
        m_free.push_back(std::move(t));
    }

private:
    TransformPtr m_first;
    std::mutex m_mutex;
    std::vector<TransformPtr> m_free;
};

// Tells whether a CRS's longitudes and latitudes are taken as the web grid's own, with no mapping
// between them. Both WKT spellings are matched, with underscores and with spaces; the last two
// tests are prefixes, so "World Geodetic System 1984 ensemble" passes and "Japanese Geodetic Datum
// 20" covers 2000 and 2011. A projected CRS fails at once, even on one of these datums.
bool IsWebDatum(const OGRSpatialReference& srs)
{
    if (!srs.IsGeographic()) return false;
    const char* datum = srs.GetAttrValue("DATUM");
    if (datum == nullptr) return false;
    const std::string name = datum;
    return name == "WGS_1984" || name == "World_Geodetic_System_1984" || name == "Japanese_Geodetic_Datum_2000" ||
           name == "Japanese_Geodetic_Datum_2011" || name.rfind("World Geodetic System 1984", 0) == 0 ||
           name.rfind("Japanese Geodetic Datum 20", 0) == 0;
}

// Traditional GIS order (longitude, easting first), whatever the CRS's own.
OGRSpatialReference Traditional(const OGRSpatialReference& srs)
{
    // EPSG:4326, for one, has latitude first by its own definition, which would swap x and y in
    // the mappings made here.
    OGRSpatialReference copy(srs);
    copy.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return copy;
}

// The web grid into target (reversed: target into the web grid).
WebGridMapping MappingOf(const OGRSpatialReference& target, const std::string& name, const LonLatBox& box,
                         bool reversed = false)
{
    WebGridMapping mapping;
    const OGRSpatialReference& web = SrsOfDatum(dem::DemDatum::Jgd2011);
    // The operation is planned from target to the web grid, so the transformation is created in
    // that direction too. The other direction is taken as its inverse, which keeps both on the
    // same operation.
    const DatumPlan plan = PlanTransformation(target, web, box);
    OGRCoordinateTransformationOptions options;
    // With no operation named, the choice is left to GDAL.
    if (!plan.Operation.empty()) options.SetCoordinateOperation(plan.Operation.c_str(), false);
    TransformPtr forward(OGRCreateCoordinateTransformation(&target, &web, options));
    TransformPtr inverse(forward && !reversed ? forward->GetInverse() : nullptr);
    TransformPtr& used = reversed ? forward : inverse;
    if (!used) {
        // Failure is handed back as text, not thrown; the raster's constructor turns it into an
        // exception, while MappingOfCrs passes it on.
        mapping.Error = base::Error(name, MessageId::GisNoWebTransformation).what();
        return mapping;
    }
    // Shared because std::function has to be copyable and the pool, with its mutex, is not. Copies
    // of the mapping use one pool, which lives as long as the last of them.
    auto pool = std::make_shared<TransformPool>(std::move(used));
    mapping.Map = [pool](std::size_t n, double* x, double* y) { pool->Map(n, x, y); };
    mapping.Transformation = plan.Transformation;
    mapping.DatumWarnings = plan.Warnings;
    return mapping;
}

// A single-band, north-up raster read through a pool of open datasets. The constructor checks the
// file and works out its geometry once; after that the pool is the one thing Read changes, under
// m_mutex, so each call works on a dataset of its own.
class GdalDemRaster final : public DemRaster {
public:
    explicit GdalDemRaster(const std::string& path) : m_path(path)
    {
        ErrorTrap trap;
        DatasetPtr dataset = Open();
        trap.Check(dataset != nullptr, path, MessageId::GisCannotOpenRaster);
        GDALDatasetH ds = dataset.get();
        if (GDALGetRasterCount(ds) != 1)
            throw base::Error(path, MessageId::GisRasterBands, {std::to_string(GDALGetRasterCount(ds))});
        m_columns = GDALGetRasterXSize(ds);
        m_rows = GDALGetRasterYSize(ds);
        double gt[6];
        if (GDALGetGeoTransform(ds, gt) != CE_None) throw base::Error(path, MessageId::GisRasterNoGeotransform);
        // Rotated and south-up grids are refused, because the code below places a cell by its
        // column and row steps alone. Written as negations, the last two tests refuse NaN steps as
        // well.
        if (gt[2] != 0.0 || gt[4] != 0.0 || !(gt[1] > 0.0) || !(gt[5] < 0.0))
            throw base::Error(path, MessageId::GisRasterNotNorthUp);
        // RowStep is kept positive: a gt[5] of -0.0001 becomes 0.0001, and latitudes or northings
        // are found by subtracting from North.
        m_geo = {gt[0], gt[1], gt[3], -gt[5]};
        const OGRSpatialReferenceH srsHandle = GDALGetSpatialRef(ds);
        if (srsHandle == nullptr) throw base::Error(path, MessageId::GisRasterNoCrs);
        const OGRSpatialReference srs = Traditional(*OGRSpatialReference::FromHandle(srsHandle));
        int hasNoData = 0;
        const double noData = GDALGetRasterNoDataValue(GDALGetRasterBand(ds, 1), &hasNoData);
        m_hasNoData = hasNoData != 0;
        m_noData = noData;
        m_wkt = WktOf(srs);
        m_ground.Geographic = srs.IsGeographic() != 0;
        m_ground.MetresPerUnit = m_ground.Geographic ? 1.0 : srs.GetLinearUnits();
        m_ground.SemiMajorAxis = srs.GetSemiMajor();
        // A sphere reports an inverse flattening of 0, which would divide by zero; it gets E2 = 0.
        // For 298.257 the flattening is about 0.0033528 and E2 about 0.0066944.
        const double flattening = srs.GetInvFlattening() > 0.0 ? 1.0 / srs.GetInvFlattening() : 0.0;
        m_ground.E2 = flattening * (2.0 - flattening);

        // The extent in the web grid's degrees, from points along its edges.
        const OGRSpatialReference& web = SrsOfDatum(dem::DemDatum::Jgd2011);
        TransformPtr toWeb(OGRCreateCoordinateTransformation(&srs, &web));
        if (!toWeb) throw base::Error(path, MessageId::GisRasterNoLonLat);
        std::vector<double> x, y;
        constexpr int Steps = 32;
        // Corners alone would not do, since a projected raster's straight edges can bow in
        // longitude and latitude. Each of the 33 steps adds a point on the north, south, west and
        // east edges, 132 in total.
        for (int i = 0; i <= Steps; ++i) {
            const double f = static_cast<double>(i) / Steps;
            const double east = m_geo.West + f * m_columns * m_geo.ColumnStep;
            const double south = m_geo.North - f * m_rows * m_geo.RowStep;
            x.insert(x.end(), {east, east, m_geo.West, m_geo.West + m_columns * m_geo.ColumnStep});
            y.insert(y.end(), {m_geo.North, m_geo.North - m_rows * m_geo.RowStep, south, south});
        }
        std::vector<int> ok(x.size());
        // The result is not looked at: the flags start at 0, so points that were not mapped are
        // skipped below.
        toWeb->Transform(x.size(), x.data(), y.data(), nullptr, ok.data());
        // The box starts inside out, so if no point survives it stays so and is refused below.
        double w = 180.0, s = 90.0, e = -180.0, n = -90.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!ok[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
            w = std::min(w, x[i]);
            e = std::max(e, x[i]);
            s = std::min(s, y[i]);
            n = std::max(n, y[i]);
        }
        if (!(w < e && s < n)) throw base::Error(path, MessageId::GisRasterOffEarth);
        m_extent = {w, s, e, n};
        // The latitude closest to the equator: 0 when the extent straddles it, 35 for an extent
        // from 35 to 36 or from -36 to -35.
        m_nearest = s < 0.0 && n > 0.0 ? 0.0 : std::min(std::abs(s), std::abs(n));

        m_webGeographic = IsWebDatum(srs);
        constexpr double MetresPerDegree = 6378137.0 * 3.14159265358979323846 / 180.0;
        if (srs.IsGeographic()) {
            // Columns are widest at the latitude nearest the equator, so m_nearest must be set by
            // now. A cell of 0.0001 degrees each way at 35 degrees is about 9.1 m across and 11.1
            // m down, giving 9.1.
            m_cellMetres = std::min(m_geo.ColumnStep * std::cos(m_nearest * 3.14159265358979323846 / 180.0),
                                    m_geo.RowStep) * MetresPerDegree;
        } else {
            m_cellMetres = std::min(m_geo.ColumnStep, m_geo.RowStep) * srs.GetLinearUnits();
        }
        // For a raster already in the web grid's degrees m_mapping stays as it was built, so
        // WebGeographic has to be asked before the mapping is used.
        if (!m_webGeographic) {
            m_mapping = MappingOf(srs, path, {w, s, e, n});
            if (!m_mapping.Error.empty()) throw base::Error(path, MessageId::GisNoWebTransformation);
        }
        // The dataset opened for the checks starts the pool, so the first Read need not open the
        // file again.
        m_free.push_back(std::move(dataset));
    }

    int Columns() const noexcept override { return m_columns; }
    int Rows() const noexcept override { return m_rows; }
    const dem::GeoTransform& Geo() const noexcept override { return m_geo; }
    bool WebGeographic() const noexcept override { return m_webGeographic; }
    const WebGridMapping& Mapping() const noexcept override { return m_mapping; }
    std::vector<double> Extent() const override { return m_extent; }
    double CellMetres() const noexcept override { return m_cellMetres; }
    double NearestLatitude() const noexcept override { return m_nearest; }
    std::string CrsWkt() const override { return m_wkt; }
    CrsGround Ground() const noexcept override { return m_ground; }

    // Reads a window that may hang over the raster's edges. Cells outside the raster are left as
    // the caller had them, so the buffer must be filled beforehand; the result is true when some
    // cell read has a value. stride counts floats, not bytes.
    bool Read(int column, int row, int columns, int rows, float* heights, std::ptrdiff_t stride) const override
    {
        // The window is cut to the raster: column -3 with 10 columns reads 0 to 6, and first then
        // points 3 floats into the line.
        const int c0 = std::max(column, 0), r0 = std::max(row, 0);
        const int c1 = std::min(column + columns, m_columns), r1 = std::min(row + rows, m_rows);
        if (c0 >= c1 || r0 >= r1) return false;
        DatasetPtr dataset;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                dataset = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        ErrorTrap trap;
        // Opened outside the lock, so that a slow open does not hold up other readers.
        if (!dataset) dataset = Open();
        trap.Check(dataset != nullptr, m_path, MessageId::GisCannotReopenRaster);
        float* first = heights + static_cast<std::ptrdiff_t>(r0 - row) * stride + (c0 - column);
        // Window and buffer have the same size, so GDAL converts to float without resampling. The
        // spacings are in bytes, hence stride times the size of a float.
        const CPLErr err = GDALRasterIO(GDALGetRasterBand(dataset.get(), 1), GF_Read, c0, r0, c1 - c0, r1 - r0, first, c1 - c0,
                                        r1 - r0, GDT_Float32, sizeof(float), static_cast<GSpacing>(stride * sizeof(float)));
        // The dataset goes back to the pool after this check, so one whose read failed is closed
        // instead of used again.
        trap.Check(err == CE_None, m_path, MessageId::GisCannotReadRaster);
        {
            const std::lock_guard lock(m_mutex);
            m_free.push_back(std::move(dataset));
        }
        bool any = false;
        // Narrowed like the cells it is compared with: a nodata of 0.1 as a double would not equal
        // the float read from the file.
        const float noData = static_cast<float>(m_noData);
        for (int r = 0; r < r1 - r0; ++r) {
            float* line = first + static_cast<std::ptrdiff_t>(r) * stride;
            for (int c = 0; c < c1 - c0; ++c) {
                float& v = line[c];
                // Nodata, NaN and infinities all become dem::NoData, leaving callers one value to
                // test. A cell that already holds dem::NoData counts as empty even if the file
                // declares no nodata.
                if (v != v || (m_hasNoData && v == noData) || !std::isfinite(v))
                    v = dem::NoData;
                else
                    any = any || v != dem::NoData;
            }
        }
        return any;
    }

private:
    // Gives null on failure and leaves the check to the caller, which knows whether this is the
    // first open or a later one.
    DatasetPtr Open() const
    {
        return DatasetPtr(GDALOpenEx(m_path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    }

    std::string m_path;
    int m_columns = 0, m_rows = 0;
    dem::GeoTransform m_geo;
    bool m_hasNoData = false;
    double m_noData = 0.0;
    bool m_webGeographic = false;
    WebGridMapping m_mapping;
    std::vector<double> m_extent;
    double m_cellMetres = 0.0, m_nearest = 0.0;
    std::string m_wkt;
    CrsGround m_ground;
    // Guards m_free; both are mutable because Read is const yet takes datasets out and puts them
    // back.
    mutable std::mutex m_mutex;
    mutable std::vector<DatasetPtr> m_free;
};

}  // namespace

namespace {

// Problems with the arguments come back in Error with no Map set, so a caller must look at Error
// first.
WebGridMapping MappingOfCrs(const std::string& crs, const std::vector<double>& box, bool reversed)
{
    OGRSpatialReference srs;
    // The limitations keep GDAL from opening a file or the network for a text that came from a
    // user.
    if (srs.SetFromUserInput(crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS) != OGRERR_NONE) {
        WebGridMapping refused;
        refused.Error = crs + ": not a CRS";
        return refused;
    }
    if (box.size() != 4) {
        WebGridMapping refused;
        refused.Error = crs + ": no box to map over";
        return refused;
    }
    // The box is west, south, east, north, in the web grid's degrees.
    return MappingOf(Traditional(srs), crs, {box[0], box[1], box[2], box[3]}, reversed);
}

}  // namespace

// Longitudes and latitudes in, coordinates of crs out.
WebGridMapping MappingOfWebGrid(const std::string& crs, const std::vector<double>& box)
{
    return MappingOfCrs(crs, box, false);
}

// Coordinates of crs in, longitudes and latitudes out; the box is still in degrees, not in units
// of crs.
WebGridMapping MappingToWebGrid(const std::string& crs, const std::vector<double>& box)
{
    return MappingOfCrs(crs, box, true);
}

// The constructor does the checks, so a raster that cannot be used throws here and not at the
// first Read.
std::unique_ptr<DemRaster> OpenDemRaster(const std::string& path)
{
    return std::make_unique<GdalDemRaster>(path);
}

}  // namespace korvale::gis
