#include "Datum.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>

#include "Handles.h"
#include "base/Utf8Path.h"

namespace korvale::gis {

namespace {

// The search path, set once before any warp runs and read only after.
std::vector<std::string>& SearchPath()
{
    // No lock guards the list, so it must be filled before other threads read it.
    static std::vector<std::string> paths;
    return paths;
}

// Gives the shortest text that reads back as the same double, 0.2 rather than 0.200000, in any
// locale. No double needs 32 characters, so the result needs no check.
std::string Number(double v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

std::string Joined(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    // The separator goes in only once there is text before it: "a" and "b" with " + " give "a +
    // b", and no parts give an empty text.
    for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// What the module knows of a grid beyond PROJ's database: what it is, and
// what the data lacks without it where its transformation applies.
struct KnownGrid {
    const char* Name;
    const char* What;
    const char* WithoutIt;  // null: not known
};
constexpr KnownGrid KnownGrids[] = {
    {DatumGridName, "GSI's TKY2JGD grid, shipped with the GIS module", nullptr},
    // EPSG on Tokyo to JGD2000 (2): "After Tohoku earthquake of 2011 accuracy
    // in northern Honshu reduced to 1-5m"; JGD2011 moved by just that shift.
    {PatchGridName, "GSI's PatchJGD correction for the 2011 Tohoku earthquake",
     "up to 5 m, the 2011 Tohoku earthquake's shift left out"},
};

const KnownGrid* Known(const std::string& name)
{
    for (const KnownGrid& grid : KnownGrids)
        if (name == grid.Name) return &grid;
    return nullptr;
}

constexpr LonLatBox World{-180, -90, 180, 90};

bool Intersect(const LonLatBox& a, const LonLatBox& b)
{
    return a.West <= b.East && b.West <= a.East && a.South <= b.North && b.South <= a.North;
}

LonLatBox Intersection(const LonLatBox& a, const LonLatBox& b)
{
    return {std::max(a.West, b.West), std::max(a.South, b.South), std::min(a.East, b.East),
            std::min(a.North, b.North)};
}

// inner lies in outer and is not all of it.
bool StrictlyWithin(const LonLatBox& inner, const LonLatBox& outer)
{
    const bool within = outer.West <= inner.West && inner.East <= outer.East && outer.South <= inner.South &&
                        inner.North <= outer.North;
    const bool same = inner.West == outer.West && inner.East == outer.East && inner.South == outer.South &&
                      inner.North == outer.North;
    return within && !same;
}

double AreaOf(const LonLatBox& box) { return (box.East - box.West) * (box.North - box.South); }

// A coordinate operation as the plan weighs it.
struct Operation {
    ProjPtr Op;
    std::string Steps;        // the datum-changing steps' names joined with " + ", empty when none
    std::string Conversions;  // the other steps' names (axis swaps left out)
    double Accuracy = -1;     // metres, negative when not stated
    LonLatBox Area = World;   // of the datum-changing steps together
    std::vector<std::string> Grids, MissingGrids;
};

// The steps of op, or op itself when it is a single step.
std::vector<ProjPtr> StepsOf(PJ_CONTEXT* ctx, const PJ* op)
{
    std::vector<ProjPtr> steps;
    if (proj_get_type(op) == PJ_TYPE_CONCATENATED_OPERATION) {
        const int count = proj_concatoperation_get_step_count(ctx, op);
        for (int i = 0; i < count; ++i)
            if (ProjPtr step{proj_concatoperation_get_step(ctx, op, i)}) steps.push_back(std::move(step));
    } else {
        steps.emplace_back(proj_clone(ctx, op));
    }
    return steps;
}

Operation Examine(PJ_CONTEXT* ctx, ProjPtr op)
{
    Operation examined;
    std::vector<std::string> datumSteps, conversions;
    // An operation of EPSG's own made of steps (Tokyo to JGD2011 (1)) goes by its name.
    const bool named = proj_get_type(op.get()) == PJ_TYPE_CONCATENATED_OPERATION && proj_get_id_code(op.get(), 0);
    for (const ProjPtr& step : StepsOf(ctx, op.get())) {
        if (!step) continue;
        const std::string name = NameOf(step.get());
        if (proj_get_type(step.get()) == PJ_TYPE_CONVERSION) {
            if (name.rfind("axis order change", 0) != 0) conversions.push_back(name);
            continue;
        }
        datumSteps.push_back(name);
        double west, south, east, north;
        if (proj_get_area_of_use(ctx, step.get(), &west, &south, &east, &north, nullptr) && west <= east)
            examined.Area = Intersection(examined.Area, {west, south, east, north});
    }
    examined.Steps = named && !datumSteps.empty() ? NameOf(op.get()) : Joined(datumSteps, " + ");
    examined.Conversions = Joined(conversions, " + ");
    examined.Accuracy = proj_coordoperation_get_accuracy(ctx, op.get());
    const int count = proj_coordoperation_get_grid_used_count(ctx, op.get());
    for (int i = 0; i < count; ++i) {
        const char* shortName = nullptr;
        int available = 0;
        if (!proj_coordoperation_get_grid_used(ctx, op.get(), i, &shortName, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, &available) ||
            !shortName)
            continue;
        examined.Grids.emplace_back(shortName);
        if (!available) examined.MissingGrids.emplace_back(shortName);
    }
    examined.Op = std::move(op);
    return examined;
}

std::string AccuracyText(double metres)
{
    return metres >= 0 ? "stated accuracy " + Number(metres) + " m" : "accuracy not stated";
}

// "datum transformation STEPS, accuracy", or what stands for it without a datum change.
std::string Described(const Operation& op)
{
    if (op.Steps.empty()) return "no datum transformation (" + op.Conversions + ")";
    return "datum transformation " + op.Steps + ", " + AccuracyText(op.Accuracy);
}

// Whether op, which takes longitude first, transforms the point (degrees).
bool Transforms(const PJ* lonLat, double lon, double lat)
{
    PJ* op = const_cast<PJ*>(lonLat);
    proj_errno_reset(op);
    const PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(lon, lat, 0, 0));
    return std::isfinite(out.v[0]) && std::isfinite(out.v[1]) && proj_errno(op) == 0;
}

// op as a PROJ pipeline for GDAL, each grid named in `orNull` followed by
// PROJ's null grid: where that grid holds no value, it shifts nothing.
std::string PipelineOf(PJ_CONTEXT* ctx, const PJ* op, const std::vector<std::string>& orNull)
{
    const char* text = proj_as_proj_string(ctx, op, PJ_PROJ_5, nullptr);
    std::string pipeline = text ? text : "";
    const std::string key = "+grids=";
    for (std::size_t at = pipeline.find(key); at != std::string::npos; at = pipeline.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        const std::size_t end = std::min(pipeline.find(' ', start), pipeline.size());
        std::string grid = pipeline.substr(start, end - start);
        grid = grid.substr(grid.find_last_of("/\\") + 1);  // PROJ may give the grid's whole path
        if (std::find(orNull.begin(), orNull.end(), grid) != orNull.end()) pipeline.insert(end, ",null");
    }
    return pipeline;
}

// Where a missing grid is to go, for the warning.
std::string WhereToPut(PJ_CONTEXT* ctx)
{
    std::vector<std::string> places;
    if (!SearchPath().empty()) places.push_back(SearchPath().front() + " (the GIS module's datum directory)");
    if (const char* user = proj_context_get_user_writable_directory(ctx, 0))
        places.push_back(std::string(user) + " (PROJ's user data directory)");
    places.emplace_back("a directory named in PROJ_DATA");
    std::string text = "put it in ";
    for (std::size_t i = 0; i < places.size(); ++i)
        text += (i == 0 ? "" : i + 1 == places.size() ? " or in " : ", in ") + places[i];
    return text;
}

// The points PROJ is asked about: the box's center, then its corners.
std::vector<std::pair<double, double>> PointsOf(const LonLatBox& box)
{
    const double lon = box.West + (box.East - box.West) / 2, lat = box.South + (box.North - box.South) / 2;
    return {{lon, lat}, {box.West, box.North}, {box.East, box.North}, {box.West, box.South}, {box.East, box.South}};
}

// The plan of one warp, found step by step.
class Planner {
public:
    Planner(PJ_CONTEXT* ctx, const PJ* from, const PJ* to, const PJ* op, const PJ* lonLat, const LonLatBox& box)
        : m_ctx(ctx), m_op(op), m_lonLat(lonLat), m_box(box)
    {
        // PROJ may take another operation by area of use for other parts of
        // a large area: the ones taken at the center and the corners are told.
        for (const auto& [lon, lat] : PointsOf(box)) TakenAt(lon, lat);
        m_sampled = m_taken.size();
        // Every operation for the box, grids found or not.
        const ProjFactoryPtr factory(proj_create_operation_factory_context(ctx, nullptr));
        proj_operation_factory_context_set_area_of_interest(ctx, factory.get(), box.West, box.South, box.East,
                                                            box.North);
        proj_operation_factory_context_set_spatial_criterion(ctx, factory.get(),
                                                             PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
        proj_operation_factory_context_set_grid_availability_use(ctx, factory.get(), PROJ_GRID_AVAILABILITY_IGNORED);
        const ProjListPtr list(proj_create_operations(ctx, from, to, factory.get()));
        for (int i = 0; list && i < proj_list_get_count(list.get()); ++i)
            if (ProjPtr candidate{proj_list_get(ctx, list.get(), i)})
                m_candidates.push_back(Examine(ctx, std::move(candidate)));
    }

    DatumPlan Plan()
    {
        WeighRegionalOperations();
        DatumPlan plan;
        if (m_instead) {
            plan.Operation = PipelineOf(m_ctx, m_instead->Op.get(), m_insteadFurther);
            plan.Transformation = Described(*m_instead);
        } else {
            plan.Transformation = TakenLine();
        }
        plan.Warnings = Warnings();
        return plan;
    }

private:
    // A candidate made for a region within the area of use of the operation
    // PROJ takes there, needing that one's grids and more, some not found.
    struct Regional {
        std::size_t Taken;  // in m_taken
        const Operation* Instead;
    };

    // What PROJ takes at a point, as GDAL's warper will: its index in m_taken.
    std::size_t TakenAt(double lon, double lat)
    {
        Transforms(m_lonLat, lon, lat);
        ProjPtr last(proj_trans_get_last_used_operation(const_cast<PJ*>(m_lonLat)));
        Operation used = Examine(m_ctx, last ? std::move(last) : ProjPtr(proj_clone(m_ctx, m_op)));
        const auto same = std::find_if(m_taken.begin(), m_taken.end(),
                                       [&](const Operation& t) { return Described(t) == Described(used); });
        if (same != m_taken.end()) return static_cast<std::size_t>(same - m_taken.begin());
        m_taken.push_back(std::move(used));
        return m_taken.size() - 1;
    }

    // PROJ weighs operations by stated accuracy first and knows areas of use
    // only as boxes, so a wider operation whose area leaves out a region can
    // win there over the one made for that region (EPSG:6740 over 6714).
    void WeighRegionalOperations()
    {
        for (const Operation& candidate : m_candidates) {
            if (candidate.Grids.empty() || !Intersect(candidate.Area, m_box)) continue;
            const auto points = PointsOf(Intersection(candidate.Area, m_box));
            const std::size_t at = TakenAt(points.front().first, points.front().second);
            const Operation& wider = m_taken[at];
            if (wider.Steps == candidate.Steps || !StrictlyWithin(candidate.Area, wider.Area)) continue;
            std::vector<std::string> further;
            for (const std::string& grid : candidate.Grids)
                if (std::find(wider.Grids.begin(), wider.Grids.end(), grid) == wider.Grids.end())
                    further.push_back(grid);
            if (further.empty()) continue;
            if (!candidate.MissingGrids.empty()) {
                m_regional.push_back({at, &candidate});
                continue;
            }
            // Where its grids hold no value for the data, PROJ was right to pass it over.
            const ProjPtr lonLat(proj_normalize_for_visualization(m_ctx, candidate.Op.get()));
            if (!lonLat || std::none_of(points.begin(), points.end(), [&](const auto& point) {
                    return Transforms(lonLat.get(), point.first, point.second);
                }))
                continue;
            // The most accurate of them, then the one of the smallest area.
            const Operation* was = m_instead;
            const bool moreAccurate =
                candidate.Accuracy >= 0 && (!was || was->Accuracy < 0 || candidate.Accuracy < was->Accuracy);
            const bool preferred = !was || moreAccurate ||
                                   (candidate.Accuracy == was->Accuracy && AreaOf(candidate.Area) < AreaOf(was->Area));
            if (preferred) {
                m_instead = &candidate;
                m_insteadFurther = further;
            }
        }
    }

    // The operations PROJ takes, each told once; one taken outside its area
    // of use with the accuracy that holds there instead.
    std::string TakenLine() const
    {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < m_taken.size(); ++i) {
            const auto outside = std::find_if(m_regional.begin(), m_regional.end(),
                                              [&](const Regional& r) { return r.Taken == i; });
            if (outside == m_regional.end()) {
                if (i < m_sampled) lines.push_back(Described(m_taken[i]));
                continue;
            }
            const Operation& instead = *outside->Instead;
            // What the data lacks there is known only when one known grid is missing.
            const KnownGrid* known = instead.MissingGrids.size() == 1 ? Known(instead.MissingGrids.front()) : nullptr;
            const std::string text = "datum transformation " + m_taken[i].Steps +
                                     ", outside its area of use here (the data lies in that of " + instead.Steps +
                                     "): accuracy there " +
                                     (known && known->WithoutIt ? known->WithoutIt : "not known");
            if (std::find(lines.begin(), lines.end(), text) == lines.end()) lines.push_back(text);
        }
        return Joined(lines, " or ");
    }

    // Each grid not found that a better or a regional operation needs, once,
    // with the operation that needs it (the most accurate one first).
    std::vector<std::string> Warnings() const
    {
        std::vector<std::pair<std::string, std::string>> missing;
        const auto note = [&](const Operation& needing, bool withAccuracy) {
            for (const std::string& grid : needing.MissingGrids)
                if (std::none_of(missing.begin(), missing.end(), [&](const auto& m) { return m.first == grid; }))
                    missing.emplace_back(grid,
                                         needing.Steps + (withAccuracy ? ", " + AccuracyText(needing.Accuracy) : ""));
        };
        const double accuracy = m_instead ? m_instead->Accuracy : m_taken.front().Accuracy;
        const Operation* better = nullptr;
        for (const Operation& candidate : m_candidates) {
            if (candidate.Accuracy < 0 || candidate.MissingGrids.empty()) continue;
            if ((accuracy < 0 || candidate.Accuracy < accuracy) && (!better || candidate.Accuracy < better->Accuracy))
                better = &candidate;
        }
        if (better) note(*better, true);
        if (!m_instead)
            for (const Regional& regional : m_regional) note(*regional.Instead, false);

        std::vector<std::string> lines;
        for (const auto& [grid, needing] : missing) {
            const KnownGrid* known = Known(grid);
            lines.push_back("datum grid " + grid + " not found (" + (known ? std::string(known->What) + ", " : "") +
                            "for " + needing + "); " + WhereToPut(m_ctx));
        }
        return lines;
    }

    PJ_CONTEXT* m_ctx;
    const PJ* m_op;
    const PJ* m_lonLat;  // m_op taking longitude first
    LonLatBox m_box;
    std::vector<Operation> m_taken;  // what PROJ takes at the points asked about
    std::size_t m_sampled = 0;       // of them, those of the box's center and corners
    std::vector<Operation> m_candidates;
    std::vector<Regional> m_regional;
    const Operation* m_instead = nullptr;  // the regional operation to take instead of PROJ's, if any
    std::vector<std::string> m_insteadFurther;  // its grids that the one PROJ takes does not need
};

}  // namespace

std::string DatumDirectoryOf(const std::string& moduleDirectory)
{
    const std::filesystem::path module = base::PathOfUtf8(moduleDirectory);
    const std::filesystem::path beside = module / "datum";
    const std::filesystem::path installed = (module / KORVALE_DATUM_DIR_FROM_GIS).lexically_normal();
    std::error_code ec;
    if (!std::filesystem::is_directory(beside, ec) && std::filesystem::is_directory(installed, ec))
        return base::Utf8OfPath(installed);
    return base::Utf8OfPath(beside);
}

void PutDatumDirectoryOnSearchPath(const std::string& directory)
{
    std::vector<std::string>& paths = SearchPath();
    paths = {directory};
    // Read before the new list is set, because setting it replaces PROJ's defaults; without them
    // PROJ could lose its own database.
    const CPLStringList own(OSRGetPROJSearchPaths());
    for (int i = 0; i < own.size(); ++i) paths.emplace_back(own[i]);
    CPLStringList list;
    for (const std::string& path : paths) list.AddString(path.c_str());
    OSRSetPROJSearchPaths(list.List());
}

std::vector<std::string> DatumSearchPath() { return SearchPath(); }

std::string WktOf(const OGRSpatialReference& srs)
{
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    srs.exportToWkt(&wkt, options);
    std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    return text;
}

std::string NameOf(const PJ* object)
{
    std::string text = proj_get_name(object) ? proj_get_name(object) : "unnamed";
    const char* authority = proj_get_id_auth_name(object, 0);
    const char* code = proj_get_id_code(object, 0);
    if (authority && code) text += std::string(" (") + authority + ":" + code + ")";
    return text;
}

DatumPlan PlanTransformation(const OGRSpatialReference& source, const OGRSpatialReference& target,
                             const LonLatBox& box)
{
    DatumPlan plan;
    const ProjContextPtr context(proj_context_create());
    PJ_CONTEXT* ctx = context.get();
    proj_log_level(ctx, PJ_LOG_NONE);
    const std::vector<std::string> paths = DatumSearchPath();
    std::vector<const char*> pathTexts;
    for (const std::string& path : paths) pathTexts.push_back(path.c_str());
    proj_context_set_search_paths(ctx, static_cast<int>(pathTexts.size()), pathTexts.data());

    const ProjPtr from(proj_create(ctx, WktOf(source).c_str()));
    const ProjPtr to(proj_create(ctx, WktOf(target).c_str()));
    if (!from || !to) {
        plan.Transformation = "PROJ cannot read the coordinate systems";
        return plan;
    }
    const ProjAreaPtr area(proj_area_create());
    proj_area_set_bbox(area.get(), box.West, box.South, box.East, box.North);
    const ProjPtr op(proj_create_crs_to_crs_from_pj(ctx, from.get(), to.get(), area.get(), nullptr));
    if (!op) {
        plan.Transformation = "PROJ finds no transformation from " + NameOf(from.get()) + " to " + NameOf(to.get());
        return plan;
    }
    // Traditional GIS order (longitude first) for the points tried.
    const ProjPtr lonLat(proj_normalize_for_visualization(ctx, op.get()));
    if (!lonLat) {
        plan.Transformation = "PROJ cannot use the transformation " + NameOf(op.get());
        return plan;
    }

    return Planner(ctx, from.get(), to.get(), op.get(), lonLat.get(), box).Plan();
}

}  // namespace korvale::gis
