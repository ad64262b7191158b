/*
 * Sets where PROJ looks for datum grids and puts into words which transformation it takes between
 * two coordinate systems. PutDatumDirectoryOnSearchPath must run first: it fills the list that
 * DescribeTransformation later gives to a PROJ context of its own. The report comes from trial
 * transformations at five points of the box, followed by a search for a more accurate operation
 * that lacks a grid. The small helpers turn PROJ objects into the pieces of that text.
 */
#include "Datum.h"

#include <algorithm>
#include <charconv>

#include <cpl_string.h>
#include <ogr_srs_api.h>

#include "Handles.h"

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

std::string Wkt2(const OGRSpatialReference& srs)
{
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    srs.exportToWkt(&wkt, options);
    std::string text = wkt ? wkt : "";
    // exportToWkt allocates the text and leaves it to the caller, so it is copied and then freed
    // with GDAL's own function.
    CPLFree(wkt);
    return text;
}

// "NAME (AUTH:CODE)", or the name alone where the object has no identifier.
std::string Named(const PJ* object)
{
    std::string text = proj_get_name(object) ? proj_get_name(object) : "unnamed";
    const char* authority = proj_get_id_auth_name(object, 0);
    const char* code = proj_get_id_code(object, 0);
    if (authority && code) text += std::string(" (") + authority + ":" + code + ")";
    return text;
}

// The steps of an operation that change the datum (conversions false) or
// that only convert coordinates (conversions true; axis swaps left out).
std::vector<std::string> Steps(PJ_CONTEXT* ctx, const PJ* op, bool conversions)
{
    std::vector<std::string> steps;
    auto add = [&](const PJ* step) {
        const bool conversion = proj_get_type(step) == PJ_TYPE_CONVERSION;
        const std::string name = Named(step);
        // PROJ names its axis swaps with this prefix; they say nothing about the datum or the
        // projection, so neither list shows them.
        if (conversion == conversions && name.rfind("axis order change", 0) != 0) steps.push_back(name);
    };
    // Only a concatenated operation has steps to walk through; any other counts as its own single
    // step.
    if (proj_get_type(op) == PJ_TYPE_CONCATENATED_OPERATION) {
        const int count = proj_concatoperation_get_step_count(ctx, op);
        for (int i = 0; i < count; ++i) {
            // PROJ returns each step as a new object, which ProjPtr frees after its name has been
            // copied.
            const ProjPtr step(proj_concatoperation_get_step(ctx, op, i));
            if (step) add(step.get());
        }
    } else {
        add(op);
    }
    return steps;
}

std::string Accuracy(PJ_CONTEXT* ctx, const PJ* op)
{
    const double metres = proj_coordoperation_get_accuracy(ctx, op);
    // PROJ gives a negative number when the accuracy is unknown; zero is a stated accuracy.
    return metres >= 0 ? "stated accuracy " + Number(metres) + " m" : "accuracy not stated";
}

// "datum transformation STEPS, accuracy", or what stands for it without a datum change.
std::string Described(PJ_CONTEXT* ctx, const PJ* op)
{
    const std::vector<std::string> steps = Steps(ctx, op, false);
    if (steps.empty()) return "no datum transformation (" + Joined(Steps(ctx, op, true), " + ") + ")";
    return "datum transformation " + Joined(steps, " + ") + ", " + Accuracy(ctx, op);
}

// The grids an operation needs that are not on the search path.
std::vector<std::string> MissingGrids(PJ_CONTEXT* ctx, const PJ* op)
{
    std::vector<std::string> missing;
    const int count = proj_coordoperation_get_grid_used_count(ctx, op);
    for (int i = 0; i < count; ++i) {
        const char* shortName = nullptr;
        int available = 0;
        // The call must stay first in the condition, as it fills available and shortName. The null
        // arguments are details not needed here.
        if (proj_coordoperation_get_grid_used(ctx, op, i, &shortName, nullptr, nullptr, nullptr, nullptr, nullptr,
                                              &available) &&
            !available && shortName)
            missing.emplace_back(shortName);
    }
    return missing;
}

}  // namespace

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

// Problems PROJ has with the systems or the operation come back as a sentence in place of the
// report, not as an exception.
std::string DescribeTransformation(const OGRSpatialReference& source, const OGRSpatialReference& target,
                                   const LonLatBox& box)
{
    // A PROJ context must not be used by two threads at once, so each call makes its own. It is
    // declared before the objects created in it and so outlives them.
    const ProjContextPtr context(proj_context_create());
    PJ_CONTEXT* ctx = context.get();
    proj_log_level(ctx, PJ_LOG_NONE);
    const std::vector<std::string> paths = DatumSearchPath();
    std::vector<const char*> pathTexts;
    // These pointers lead into paths, which must stay unchanged until PROJ has taken the list.
    for (const std::string& path : paths) pathTexts.push_back(path.c_str());
    proj_context_set_search_paths(ctx, static_cast<int>(pathTexts.size()), pathTexts.data());

    const ProjPtr from(proj_create(ctx, Wkt2(source).c_str()));
    const ProjPtr to(proj_create(ctx, Wkt2(target).c_str()));
    if (!from || !to) return "PROJ cannot read the coordinate systems";
    const ProjAreaPtr area(proj_area_create());
    proj_area_set_bbox(area.get(), box.West, box.South, box.East, box.North);
    const ProjPtr op(proj_create_crs_to_crs_from_pj(ctx, from.get(), to.get(), area.get(), nullptr));
    if (!op) return "PROJ finds no transformation from " + Named(from.get()) + " to " + Named(to.get());
    // Traditional GIS order (longitude first) for the sample points.
    const ProjPtr lonLat(proj_normalize_for_visualization(ctx, op.get()));
    if (!lonLat) return "PROJ cannot use the transformation " + Named(op.get());

    // PROJ may take another operation by area of use for other parts of a
    // large area: the ones taken at the center and the corners are named.
    const double midLon = box.West + (box.East - box.West) / 2, midLat = box.South + (box.North - box.South) / 2;
    // The center must stay first: its accuracy is the one kept for the comparison further down.
    const double samples[][2] = {{midLon, midLat}, {box.West, box.North}, {box.East, box.North},
                                 {box.West, box.South}, {box.East, box.South}};
    std::vector<std::string> used;
    double centerAccuracy = -1;
    for (const auto& point : samples) {
        // The transformed point is not used; the call only makes PROJ choose an operation for this
        // place.
        proj_trans(lonLat.get(), PJ_FWD, proj_coord(point[0], point[1], 0, 0));
        const ProjPtr last(proj_trans_get_last_used_operation(lonLat.get()));
        const PJ* chosen = last ? last.get() : op.get();
        if (used.empty()) centerAccuracy = proj_coordoperation_get_accuracy(ctx, chosen);
        const std::string text = Described(ctx, chosen);
        // Each text is kept once, in the order met: one operation at the center and two corners
        // and another at the other two give "A or B".
        if (std::find(used.begin(), used.end(), text) == used.end()) used.push_back(text);
    }
    std::string report = Joined(used, " or ");

    // The most accurate operation for the box that needs a grid not found.
    const ProjFactoryPtr factory(proj_create_operation_factory_context(ctx, nullptr));
    proj_operation_factory_context_set_area_of_interest(ctx, factory.get(), box.West, box.South, box.East, box.North);
    proj_operation_factory_context_set_spatial_criterion(ctx, factory.get(),
                                                         PROJ_SPATIAL_CRITERION_PARTIAL_INTERSECTION);
    // Makes PROJ list operations whose grid is absent as well, which are the ones sought here.
    proj_operation_factory_context_set_grid_availability_use(ctx, factory.get(), PROJ_GRID_AVAILABILITY_IGNORED);
    const ProjListPtr all(proj_create_operations(ctx, from.get(), to.get(), factory.get()));
    ProjPtr better;
    double betterAccuracy = -1;
    // The test of all also covers a failed search, which leaves the report as it stands.
    for (int i = 0; all && i < proj_list_get_count(all.get()); ++i) {
        ProjPtr candidate(proj_list_get(ctx, all.get(), i));
        const double accuracy = proj_coordoperation_get_accuracy(ctx, candidate.get());
        // Without a stated accuracy there is nothing to compare, and an operation with all its
        // grids present was already open to PROJ.
        if (accuracy < 0 || MissingGrids(ctx, candidate.get()).empty()) continue;
        // With 9 m at the center, a candidate of 0.2 m is taken; a later one of 0.2 m does not
        // replace it, so PROJ's order settles ties. If the center has no stated accuracy, any
        // stated one counts as better.
        if ((centerAccuracy < 0 || accuracy < centerAccuracy) && (!better || accuracy < betterAccuracy)) {
            better = std::move(candidate);
            betterAccuracy = accuracy;
        }
    }
    if (better)
        report = "datum grid " + Joined(MissingGrids(ctx, better.get()), ", ") + " not found (PROJ looked in " +
                 Joined(paths, ", ") + "): " + report + ", instead of " +
                 Joined(Steps(ctx, better.get(), false), " + ") + ", " + Accuracy(ctx, better.get());
    return report;
}

}  // namespace korvale::gis
