#include "OutputPlan.h"

#include "Manifest.h"

#include <map>
#include <optional>

#include "base/Ascii.h"
#include "base/FileKey.h"
#include "base/InputFile.h"
#include "base/Utf8Path.h"
#include "block/Export.h"
#include "tiles/TileSink.h"

namespace korvale::convert {

namespace fs = std::filesystem;

namespace {

// The path without a trailing separator ("out/" is the folder "out").
fs::path Trimmed(fs::path path)
{
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

std::string FoldedName(const fs::path& path)
{
    std::string name = base::Utf8OfPath(Trimmed(path).filename());
    for (char& c : name) c = base::LowerAscii(c);
    return name;
}

bool SameKey(const fs::path& a, const fs::path& b);

// Two directories, each as its FileKey gives it.
bool SameDirectory(const fs::path& a, const fs::path& b)
{
    if (a == b) return true;
    const auto ia = base::IdentityOf(a, true), ib = base::IdentityOf(b, true);
    if (ia && ib) return *ia == *ib;
    if (ia || ib) return false;  // the file system finds one and not the other
    if (a == a.parent_path() || b == b.parent_path()) return false;
    return SameKey(a, b);  // neither there yet: by their names and where they would be
}

bool SameKey(const fs::path& a, const fs::path& b)
{
    if (a == b) return true;
    if (!base::EqualIgnoringAsciiCase(base::Utf8OfPath(a.filename()), base::Utf8OfPath(b.filename()))) return false;
    if (!SameDirectory(a.parent_path(), b.parent_path())) return false;
    if (a.filename() == b.filename()) return true;
    // Names that differ in case alone: one file where the file system finds
    // the one under the other's name; when neither is there yet, one on a
    // file system that folds case.
    const auto ia = base::IdentityOf(a, false), ib = base::IdentityOf(b, false);
    if (ia || ib) return ia && ib && *ia == *ib;
    return true;
}

// Whether path lies in folder or below it.
bool Inside(const fs::path& path, const fs::path& folder)
{
    const fs::path folderKey = Trimmed(base::FileKey(folder));
    for (fs::path p = Trimmed(base::FileKey(path)).parent_path();; p = p.parent_path()) {
        if (SameDirectory(p, folderKey)) return true;
        if (p == p.parent_path()) return false;
    }
}

bool Converts(const Input& input)
{
    return input.Error.empty() && input.Skipped.empty();
}

std::string Describe(const PlannedOutput& output, const std::vector<Input>& inputs)
{
    const std::string of = output.Inputs.empty() ? std::string() : " of " + inputs[output.Inputs.front()].Path;
    switch (output.Kind) {
    case OutputKind::Listing: return "the listing" + of;
    case OutputKind::Csv: return "the CSV" + of;
    case OutputKind::GeoTiff: return "the GeoTIFF" + of;
    case OutputKind::Mosaic: return "the mosaic (--merge " + base::Utf8OfPath(output.Path) + ")";
    case OutputKind::Manifest: return "the manifest of the outputs";
    case OutputKind::List:
        return "the list " + base::Utf8OfPath(output.Path.filename()) + " of --latest";
    case OutputKind::Tiles:
        return (output.Folder ? "the tile folder (--tiles " : "the tile set (--tiles ") + base::Utf8OfPath(output.Path) + ")";
    }
    return {};
}

}  // namespace

bool SamePlace(const fs::path& a, const fs::path& b)
{
    return SameKey(Trimmed(base::FileKey(a)), Trimmed(base::FileKey(b)));
}

OutputPlan PlanOutputs(const std::vector<Input>& inputs, const Settings& settings, const TileOptions& tiles,
                       const base::InputSet& inputSet)
{
    OutputPlan plan;
    plan.WriteAfter.assign(inputs.size(), -1);
    std::vector<std::pair<OutputKind, std::string_view>> perInput;
    if (settings.Wanted.Text) perInput.emplace_back(OutputKind::Listing, ".txt");
    if (settings.Wanted.Csv) perInput.emplace_back(OutputKind::Csv, ".csv");
    if (settings.PerSheetGeoTiff()) perInput.emplace_back(OutputKind::GeoTiff, ".tif");

    // Per-input outputs of one NAME are one output each, written in turn.
    std::map<std::string, std::pair<std::size_t, std::size_t>> byName;  // NAME -> last input, first output
    std::vector<std::size_t> all;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!Converts(inputs[i])) continue;
        all.push_back(i);
        // A GeoTIFF has a per-input output only as a relief map.
        const bool relief = settings.Relief && settings.PerSheetGeoTiff() && !settings.Wanted.Text && !settings.Wanted.Csv;
        if (perInput.empty() || (inputs[i].Kind == InputKind::GeoTiff && !relief)) continue;
        const std::string name = block::OutputName(inputs[i].Name, "");
        const auto [it, fresh] = byName.emplace(name, std::pair{i, plan.Outputs.size()});
        if (!fresh) {
            plan.WriteAfter[i] = static_cast<std::ptrdiff_t>(it->second.first);
            it->second.first = i;
            for (std::size_t k = 0; k < perInput.size(); ++k) plan.Outputs[it->second.second + k].Inputs.push_back(i);
            continue;
        }
        for (const auto& [kind, extension] : perInput)
            plan.Outputs.push_back({kind, PerInputTarget(settings, inputs[i], extension), {i}, false});
    }
    const std::size_t perInputCount = plan.Outputs.size();
    if (!settings.Merge.empty()) {
        std::vector<std::size_t> sheets;
        for (const std::size_t i : all)
            if (inputs[i].Kind != InputKind::GeoTiff) sheets.push_back(i);
        plan.Outputs.push_back({OutputKind::Mosaic, settings.Merge, sheets, false});
    }
    // The manifest of what the run wrote (Manifest.h), beside the per-input outputs.
    plan.Outputs.push_back({OutputKind::Manifest, settings.OutputDir / std::string(ManifestName), {}, false});
    if (settings.Latest)
        for (const char* list : {"latest.txt", "superseded.txt"})
            plan.Outputs.push_back({OutputKind::List, settings.OutputDir / list, {}, false});
    if (!tiles.Output.empty()) plan.Outputs.push_back({OutputKind::Tiles, tiles.Output, all,
                                                 tiles::ContainerOfPath(tiles.Output) == tiles::TileContainer::Directory});

    // Per-input outputs never meet each other (their NAMEs and extensions
    // differ); each output of all inputs is compared with every other output.
    std::map<std::string, std::vector<std::size_t>> named;  // folded file name -> per-input outputs
    for (std::size_t k = 0; k < perInputCount; ++k) named[FoldedName(plan.Outputs[k].Path)].push_back(k);
    const auto collide = [&](const PlannedOutput& a, const PlannedOutput& b, const fs::path& where) {
        plan.Collision = base::Utf8OfPath(where) + ": " + Describe(a, inputs) + " and " + Describe(b, inputs) +
                         " would both be written there; nothing was written";
    };
    for (std::size_t w = perInputCount; w < plan.Outputs.size() && plan.Collision.empty(); ++w) {
        const PlannedOutput& whole = plan.Outputs[w];
        if (inputSet.Holds(whole.Path)) {
            plan.Collision = base::Utf8OfPath(whole.Path) + ": " + Describe(whole, inputs) +
                             " would replace an input of this run; nothing was written";
            break;
        }
        for (const std::size_t k : named[FoldedName(whole.Path)]) {
            if (SamePlace(whole.Path, plan.Outputs[k].Path)) {
                collide(plan.Outputs[k], whole, plan.Outputs[k].Path);
                break;
            }
        }
        for (std::size_t v = perInputCount; v < w && plan.Collision.empty(); ++v)
            if (SamePlace(whole.Path, plan.Outputs[v].Path)) collide(plan.Outputs[v], whole, whole.Path);
    }
    // A tile folder owns what is below it: per-input outputs share one
    // directory, looked at once.
    for (std::size_t f = perInputCount; f < plan.Outputs.size() && plan.Collision.empty(); ++f) {
        const PlannedOutput& folder = plan.Outputs[f];
        if (!folder.Folder) continue;
        std::optional<bool> perInputInside;
        for (std::size_t k = 0; k < plan.Outputs.size() && plan.Collision.empty(); ++k) {
            if (k == f) continue;
            const bool inside = k < perInputCount ? perInputInside.value_or(Inside(plan.Outputs[k].Path, folder.Path))
                                                  : Inside(plan.Outputs[k].Path, folder.Path);
            if (k < perInputCount) perInputInside = inside;
            if (inside)
                plan.Collision = base::Utf8OfPath(plan.Outputs[k].Path) + ": " + Describe(plan.Outputs[k], inputs) +
                                 " would be written inside " + Describe(folder, inputs) +
                                 ", which holds only its tiles; nothing was written";
        }
    }
    return plan;
}

}  // namespace korvale::convert
