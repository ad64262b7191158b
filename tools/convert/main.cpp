// korvale-convert: the viewer's two exports and GeoTIFFs for many elevation
// files at once, on every core.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#ifdef _WIN32
#include <io.h>
#define KORVALE_ISATTY _isatty
#else
#include <unistd.h>
#define KORVALE_ISATTY isatty
#endif

#include "Batch.h"
#include "Join.h"
#include "Latest.h"
#include "Manifest.h"
#include "Progress.h"
#include "Shard.h"
#include "Convert.h"
#include "Options.h"
#include "OutputPlan.h"
#include "Relief.h"
#include "Tiles.h"
#include "base/FileKey.h"
#include "base/MemoryBudget.h"
#include "base/Stop.h"
#include "base/ThreadPool.h"
#include "base/Utf8Path.h"
#include "block/Export.h"
#include "geo/GeoConv.h"
#include "gis/GisLoader.h"

namespace {

namespace fs = std::filesystem;
using korvale::convert::ConvertResult;
using korvale::convert::Input;
using korvale::convert::Settings;

// Printed with fputs and not used as a format, so a percent sign in this text would come out as it
// is written. The pieces are one literal, and each needs its own \n to end a line.
constexpr const char* Usage =
    "Usage: korvale-convert [--txt] [--csv] [--tif] [--cog] [--merge FILE] [--crs CRS]\n"
    "                       [--codec deflate|zstd|lerc] [--sea nodata|zero|keep]\n"
    "                       [--jobs N] [--memory SIZE] [--output-dir DIR] [--latest]\n"
    "                       [--force] [--shard K/N] [--progress line|json|none]\n"
    "                       [--tiles OUT [--zoom MIN-MAX] [--tile-size 256|512]\n"
    "                        [--encoding terrarium|terrain-rgb|gsi] [--tile-format png|webp]\n"
    "                        [--nodata-alpha]]\n"
    "                       [--relief hillshade|multihillshade|slope|cs|openness\n"
    "                        [--azimuth DEG] [--altitude DEG] [--z-factor Z]\n"
    "                        [--relief-float] [--cs-metric] [--radius N]] PATH...\n"
    "       korvale-convert --join OUT PART...\n"
    "\n"
    "Converts elevation files: GSI 50 m mesh sheets (.mem) and GSI XML DEM tiles\n"
    "(5 m, 10 m, 1 m; XML files and zip archives of them, zips inside zips too).\n"
    "Each PATH is such a file, or a directory searched below for every name the\n"
    "viewer's catalogue takes (names containing \".mem\", XML DEM files and zips;\n"
    "case ignored, hidden files included, links to directories not followed).\n"
    "A file named itself is read as what its name says, else as a zip or XML DEM\n"
    "when it begins as one, else as a mesh sheet. Each file is converted once,\n"
    "however often it is named.\n"
    "\n"
    "NAME is the file's name in lower case without its last extension (A.MEM gives\n"
    "a.txt); for a tile in a zip archive, its XML file's name. A later input with\n"
    "the same NAME replaces the earlier one's output, with a warning.\n"
    "\n"
    "  --txt             write NAME.txt, the viewer's listing (Shift-JIS, CR LF)\n"
    "  --csv             write NAME.csv, one line per grid point\n"
    "                    (no output option at all: --txt and --csv)\n"
    "  --tif             write NAME.tif, a GeoTIFF of each sheet or tile: Float32\n"
    "                    metres, nodata -9999, tiled, DEFLATE; in its own\n"
    "                    geographic CRS (Tokyo EPSG:4301 for .mem sheets, JGD2000\n"
    "                    EPSG:4612 or JGD2011 EPSG:6668 for XML tiles)\n"
    "  --cog             the same as Cloud-Optimized GeoTIFFs (with overviews)\n"
    "  --merge FILE      instead of a GeoTIFF per input, one mosaic of all of them\n"
    "                    in FILE (a COG with --cog): each at its exact place on the\n"
    "                    common lattice, no resampling, nodata where none lies;\n"
    "                    inputs on different lattices, or of different products,\n"
    "                    are refused and named\n"
    "  --crs CRS         warp the GeoTIFF output to CRS (EPSG:n or a PROJ string;\n"
    "                    2D geographic or projected, as heights stay as GSI gives\n"
    "                    them), bilinear, on the grid gdalwarp chooses for it; Tokyo\n"
    "                    to JGD2000/JGD2011 by GSI's grid, shipped with the\n"
    "                    program; JGD2011 in northern Honshu by GSI's PatchJGD grid\n"
    "                    touhokutaiheiyouoki2011.gsb where one is found (README).\n"
    "                    The datum transformation used is told once on stderr\n"
    "  --codec C         how GeoTIFF output is compressed: deflate (the default,\n"
    "                    read everywhere), zstd (level 1 with the floating-point\n"
    "                    predictor: the same heights, a quarter of the work; GDAL\n"
    "                    2.3 and later read it), or lerc (LERC with ZSTD: a third\n"
    "                    smaller, each height within half the product's step,\n"
    "                    0.005 m for XML tiles and 0.05 m for .mem sheets, so exact\n"
    "                    only after rounding to that step; the file's metadata\n"
    "                    says so, HEIGHT_ERROR_BOUND)\n"
    "  --sea MODE        what sea becomes in GeoTIFF output: nodata (the default),\n"
    "                    zero (0 m; for XML tiles only sea cells without a height),\n"
    "                    or keep (the height the file reads: -999.9 m in a sheet)\n"
    "  --tiles OUT       web terrain tiles of all inputs in Web Mercator: OUT ending\n"
    "                    .pmtiles (PMTiles v3), .mbtiles (MBTiles), else a folder of\n"
    "                    {z}/{x}/{y} files; OUT as given, not inside --output-dir.\n"
    "                    Also takes single-band GeoTIFF/COG DEMs in any CRS named as\n"
    "                    PATH (through the GIS module, as are .mem sheets, moved from\n"
    "                    the Tokyo datum by GSI's grid). Where inputs overlap the finer\n"
    "                    product wins (1A, 5A, 5B, 5C, 10A, 10B, 50 m), then the newer\n"
    "                    survey\n"
    "  --zoom MIN-MAX    the zooms of --tiles (default 0 to the finest input's natural\n"
    "                    zoom: the smallest whose pixel is no larger than its cell)\n"
    "  --tile-size N     256 or 512 pixels (default 512)\n"
    "  --encoding E      terrarium (default), terrain-rgb or gsi\n"
    "  --tile-format F   png or webp (lossless; default webp, png for gsi)\n"
    "  --nodata-alpha    cells without a value transparent, not 0 m (terrarium and\n"
    "                    terrain-rgb; gsi has a code of its own)\n"
    "  --relief KIND     the GeoTIFF, mosaic and tile outputs are a relief map of\n"
    "                    the heights instead: hillshade (gdaldem's), multihillshade\n"
    "                    (gdaldem's -multidirectional), slope (degrees), cs\n"
    "                    (CS relief map, RGBA) or openness (ridges and valleys:\n"
    "                    (positive - negative openness) / 2); Byte, 0 where no\n"
    "                    value (slope 255); each input with its neighbours' cells\n"
    "                    around it, so maps of adjacent inputs meet without a seam.\n"
    "                    Also takes single-band GeoTIFF/COG DEMs named as PATH\n"
    "  --azimuth DEG     hillshade: where the light comes from (default 315)\n"
    "  --altitude DEG    hillshade, multihillshade: the sun's height (default 45)\n"
    "  --z-factor Z      hillshade, multihillshade: vertical exaggeration (default 1)\n"
    "  --relief-float    slope: Float32 degrees, nodata -9999, not whole degrees\n"
    "  --cs-metric       cs: slope and curvature per metre, not per cell\n"
    "  --radius N        openness: cells looked at along each azimuth (default 10)\n"
    "  --jobs N          convert N inputs at a time (default: one per core); the\n"
    "                    outputs and messages are the same for every N\n"
    "  --memory SIZE     the memory the work in flight may take, such as 512M or 2G\n"
    "                    (KORVALE_MEMORY likewise; default: the smallest of the\n"
    "                    physical memory, RLIMIT_AS and RLIMIT_DATA, less a quarter,\n"
    "                    at least 512 MiB, kept for the program itself). Each input\n"
    "                    reserves its whole need before it is read and waits until\n"
    "                    that fits; one that alone needs more is named with the sizes\n"
    "  --output-dir DIR  where to write NAME.* (default: the current directory;\n"
    "                    created when missing); FILE of --merge is taken as given\n"
    "  --latest          of the inputs of one mesh code and product, convert only\n"
    "                    the newest survey (the date in the file name, else in its\n"
    "                    metadata; of one date the later path); write latest.txt\n"
    "                    and superseded.txt (one input a line) into DIR\n"
    "  --force           make every output again; without it a re-run skips each\n"
    "                    output that its manifest (DIR/korvale-manifest.tsv) shows\n"
    "                    up to date with its inputs and options\n"
    "  --shard K/N       write only the K-th of N disjoint parts of the run's\n"
    "                    per-input outputs (by NAME), for a cluster or a job array;\n"
    "                    with --tiles, OUT is the K-th part of the tile set (a file\n"
    "                    of the parts' own format, whatever its name); with --merge\n"
    "                    FILE, FILE is the K-th of N bands of the mosaic's rows of\n"
    "                    tiles (a part only --join reads)\n"
    "  --join OUT PART...  join the shards' output directories PART into OUT, or\n"
    "                    the parts of a tile set into the set OUT (.pmtiles,\n"
    "                    .mbtiles or a folder), or the parts of a mosaic into the\n"
    "                    file OUT: byte for byte what one unsharded run writes there\n"
    "  --progress MODE   line: a progress line on stderr (the default on a\n"
    "                    terminal); json: one JSON object a line on stdout\n"
    "                    (start, each input, warnings, errors, end); none\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "An input that cannot be converted is named on stderr with the reason\n"
    "(korvale-convert: PATH: reason) and gets no output; the others are still\n"
    "converted. An output that cannot be written is reported likewise; what stood\n"
    "under its name stays. Every output appears whole or not at all, and none\n"
    "replaces a file that the run reads. Every option that takes a value is given\n"
    "once. Two outputs of the run that would land on one file (say the mosaic and\n"
    "an input's CSV, or an output inside the tile folder), or the mosaic or the\n"
    "tile set on an input, are refused before anything is written, naming both.\n"
    "Ctrl-C or SIGTERM stops the run at once: what was not complete is removed,\n"
    "one line says so, and the run ends by that signal. Exit status: 0 when every\n"
    "input converted and every output was written, 1 when not, 2 for a usage\n"
    "error (a CRS that no output can take, an option given twice, two outputs on\n"
    "one file among them).\n"
    "\n"
    "GeoTIFF output needs the GIS module, beside the program or installed with it\n"
    "(it brings GDAL and PROJ); --txt and --csv do not load it.\n";

// Returns the status instead of exiting, so that main can write "return UsageError(...)" and still
// run its destructors. The message goes in as an argument of the format, so a percent sign in what
// the user typed is printed as it stands.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "korvale-convert: %s\nTry 'korvale-convert --help'.\n", message.c_str());
    return 2;
}

// Ends the run as the signal that stopped it would have, after one line.
[[noreturn]] void EndStopped(korvale::convert::RunReport& report, korvale::convert::Manifest* manifest)
{
    const int signal = korvale::base::StopSignal();
    // What was complete before the signal stays, and a re-run skips it.
    if (manifest != nullptr) {
        // A failure to save is swallowed because the run is already ending by the signal, and an
        // exception leaving here would keep it from reaching EndBySignal. When parts are joined
        // there is no manifest, and the pointer is null.
        try {
            manifest->Save();
        } catch (const std::exception&) {
        }
    }
    report.Stopped(signal);
    std::fprintf(stderr, "korvale-convert: stopped by %s; every output not complete was left unwritten\n",
                 korvale::base::SignalName(signal).c_str());
    // Has to come last: the function is [[noreturn]], and its callers have no code for what would
    // follow a return.
    korvale::base::EndBySignal(signal);
}

}  // namespace

// Works in a fixed order: options, then --join as a branch of its own, memory and GIS, the search
// for inputs, the plan of outputs, the conversion input by input, then tiles and mosaic from the
// inputs together, and last the manifest. Refusals of the command or of colliding outputs return 2
// before the output directory is created. Later failures are mostly gathered in the report, which
// decides between 0 and 1 at the end.
int main(int argc, char** argv)
{
    namespace convert = korvale::convert;
    namespace base = korvale::base;
    base::ReportFileSizeLimitAsError();
    // Set up before any work begins, so that a signal shows up in the StopRequested checks after
    // the long stages and the run can tidy up and save its manifest before it ends.
    base::HandleStopSignals(base::SignalAction::Stop);
#if defined(__GLIBC__)
    // Blocks, tiles and bands of a few megabytes come and go on every thread:
    // from the heap, not each in a mapping of its own, whose unmapping stops
    // every core (a CS map of 4393 x 1798 cells in 75 ms instead of 86 here).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Free memory at the top of the heap goes back to the system only beyond 64 MiB (64 << 20).
    // That is twice the 32 MiB limit above, so one freed block below that limit does not by itself
    // make the heap shrink and grow again.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::string error;
    std::optional<convert::CommandLine> line = convert::ParseCommandLine(argc, argv, error);
    if (!line) return UsageError(error);
    if (line->Help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (line->Version) {
        std::puts("korvale-convert " KORVALE_VERSION);
        return 0;
    }
    // Joining takes the PATH arguments as the parts and returns from inside this branch: no inputs
    // are searched for, no GIS module is loaded and no manifest is kept.
    if (!line->Join.empty()) {
        std::vector<fs::path> parts(line->Paths.begin(), line->Paths.end());
        const convert::JoinOutcome joined = convert::JoinParts(line->Join, parts);
        // Asked before the errors are looked at, so that an interrupted join ends by its signal
        // and not with the status of a failure. The report exists only to announce the stop.
        if (base::StopRequested()) {
            convert::RunReport joinReport(line->Progress, false);
            EndStopped(joinReport, nullptr);
        }
        for (const std::string& failure : joined.Errors) std::fprintf(stderr, "korvale-convert: %s\n", failure.c_str());
        // Without errors the status is 0; with errors it is 2 when the outcome is marked as a
        // usage error, else 1.
        return joined.Errors.empty() ? 0 : joined.Usage ? 2 : 1;
    }
    // A reference into line, not a copy. The changes made to settings further down (Latest,
    // ReliefSources) are therefore seen by the lambdas and calls that use it later, and line has
    // to live as long as they do.
    Settings& settings = line->Convert;
    // Copied because the two part ways later: in a sharded run settings.Latest is cleared for the
    // parts that do not write the lists, while line->Latest still says what was asked for.
    settings.Latest = line->Latest;
    const convert::TileOptions& tileOptions = line->Tiles;
    const bool wantTiles = !tileOptions.Output.empty();
    if (!line->Memory) {
        // The environment is asked only when the command line gave no size, so the option wins.
        // The string error is used again here, and any text in it after this call counts as a
        // usage error, so it has to be empty after a successful parse.
        const auto fromEnvironment = base::MemoryBudgetOfEnvironment(&error);
        if (!error.empty()) return UsageError(error);
        line->Memory = fromEnvironment;
    }
    // Set before the GIS module is loaded and before the first input is converted, so that the
    // work below runs under the chosen total. With neither option nor environment value the budget
    // keeps its own default.
    if (line->Memory) base::ProcessMemoryBudget().SetTotal(*line->Memory);
    const int jobs = line->Jobs > 0 ? line->Jobs : static_cast<int>(base::ThreadCount(0));

    // GDAL is loaded only for GeoTIFF output: it costs more than a listing.
    // Relief GeoTIFFs in a CRS of their own load it only for what the
    // program does not write itself (Relief.h).
    korvale::gis::GisModule* gis = nullptr;
    std::string gisMissing;
    // True for relief output that is neither a COG nor warped to another CRS. Loading is then put
    // off and gis may still be null when the workers and the relief mosaic receive it, so code on
    // that path has to cope with a null pointer.
    const bool gisWhenNeeded = settings.Relief && !settings.Wanted.Cog && settings.Crs.empty();
    if (settings.NeedsGis() && !gisWhenNeeded) {
        try {
            // A module that cannot be loaded ends the run here, as GeoTIFF output was asked for
            // and needs it. The later attempt, made for tiles only, merely keeps the message.
            gis = &korvale::gis::LoadGisModule();
        } catch (const base::Error& e) {
            std::fprintf(stderr, "korvale-convert: %s\n", e.what());
            return 1;
        }
        // A CRS no output can take is refused before anything is read or written.
        if (!settings.Crs.empty()) {
            const std::string refusal = gis->RefusalOfCrs(settings.Crs);
            if (!refusal.empty()) return UsageError("option '--crs': " + refusal);
        }
    }

    std::vector<convert::FoundPath> found;
    std::set<fs::path> seen;
    for (const std::string& path : line->Paths) {
        // The first naming of a file decides its place in found; later ones fail the insert into
        // seen and are dropped. The order of found carries over to the inputs and so decides which
        // of two inputs with one NAME counts as the later.
        for (auto& item : convert::FindInputs(path)) {
            // A file named twice, or inside a directory also named, is converted once.
            if (seen.insert(base::FileKey(item.Path)).second) found.push_back(std::move(item));
        }
    }
    // No output replaces a file that the run reads, before or after it.
    base::InputSet inputSet;
    // Filled from everything found, before --latest and the shard filter take inputs away. A
    // superseded survey or another part's file is thus still protected from being replaced by an
    // output. Paths that were found with an error are left out.
    for (const auto& item : found)
        if (item.Error.empty()) inputSet.Add(item.Path);
    std::vector<Input> inputs = convert::InputsOf(found);
    convert::LatestChoice latest;
    if (line->Latest) {
        // The inputs are moved in and the kept ones moved out again. The variable latest has to
        // stay alive all the same, because its two lists are written once the output directory
        // exists.
        latest = convert::ChooseLatest(std::move(inputs));
        inputs = std::move(latest.Kept);
    }

    // Every output has a place of its own, or nothing is written; every
    // part of a sharded run finds the same.
    convert::OutputPlan plan = convert::PlanOutputs(inputs, settings, tileOptions, inputSet);
    if (!plan.Collision.empty()) {
        std::fprintf(stderr, "korvale-convert: %s\n", plan.Collision.c_str());
        // Status 2, as for a wrong command line: at this point neither the output directory nor
        // any file has been created.
        return 2;
    }
    const convert::Shard part = line->Part;
    // A part of a tile set plans the whole set, and a part's relief maps
    // read their neighbours in the other parts: they keep every input.
    std::vector<Input> everyInput;
    // Copied before the filter below, which moves the part's inputs out of the vector and drops
    // the rest.
    if (!part.Whole() && (wantTiles || (settings.Relief && settings.PerSheetGeoTiff()))) everyInput = inputs;
    // A mosaic's part is a band of its rows, of every input's layout.
    if (!part.Whole() && settings.Merge.empty()) {
        // One flag per input, in the order of inputs. The chosen ones are moved to a new vector in
        // that same order, so a later input with the same NAME is still the later one within the
        // part.
        const std::vector<bool> mine = convert::InputsOfShard(inputs, part);
        std::vector<Input> kept;
        for (std::size_t i = 0; i < inputs.size(); ++i)
            if (mine[i]) kept.push_back(std::move(inputs[i]));
        inputs = std::move(kept);
        settings.Latest = settings.Latest && part.K == 1;  // the lists are the first part's
        // The plan names inputs by their index. Once the vector has been filtered the old indices
        // would point at other inputs or past its end, so the plan is made again for the part
        // alone.
        plan = convert::PlanOutputs(inputs, settings, tileOptions, inputSet);
    }
    std::error_code ec;
    // The error code does not decide anything by itself: the check that follows asks whether a
    // directory stands there now, and ec only adds the reason to the message.
    fs::create_directories(settings.OutputDir, ec);
    if (!fs::is_directory(settings.OutputDir)) {
        std::fprintf(stderr, "korvale-convert: %s: cannot use as the output directory%s%s\n",
                     base::Utf8OfPath(settings.OutputDir).c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
        return 1;
    }

    // Tiles of XML DEMs need no GDAL; sheets (their datum grid) and GeoTIFFs do.
    if (wantTiles && gis == nullptr && std::any_of(inputs.begin(), inputs.end(), [](const Input& input) {
            return input.Error.empty() && input.Skipped.empty() && input.Kind != convert::InputKind::Dem;
        })) {
        try {
            gis = &korvale::gis::LoadGisModule();
        } catch (const base::Error& e) {
            // Kept and not fatal, since XML DEM inputs can still become tiles without the module.
            // The text is reported once, when the tile stage begins.
            gisMissing = e.what();
        }
    }

    // Descriptor 2 is stderr, where the progress line goes; whether it is a terminal is passed on
    // so that the report can choose its default.
    convert::RunReport report(line->Progress, KORVALE_ISATTY(2) != 0);
    convert::Manifest manifest(settings.OutputDir);
    // EndStopped does not return, so nothing after a call of stopped() runs. The report and the
    // manifest are captured by reference and are therefore used as they stand at the moment of the
    // stop.
    const auto stopped = [&]() { EndStopped(report, &manifest); };

    // Each input's relief map reads its neighbours' cells, a part's
    // neighbours in the other parts too: the lattices of all first.
    std::unique_ptr<convert::ReliefInputs> reliefInputs;
    int reliefHalo = 0;
    if (settings.Relief && settings.PerSheetGeoTiff()) {
        try {
            reliefInputs = std::make_unique<convert::ReliefInputs>(part.Whole() ? inputs : everyInput, settings.Sea, jobs);
            reliefHalo = korvale::raster::ReliefKernel(*settings.Relief).Halo;
        } catch (const base::Error& e) {
            // Work that a signal cut short may surface as an exception. With a stop pending the
            // run ends by the signal, not with the message and status 1 of a real failure.
            if (base::StopRequested()) stopped();
            std::fprintf(stderr, "korvale-convert: %s\n", e.what());
            return 1;
        }
        // A plain pointer handed to the conversions; the unique_ptr in main owns the object and
        // outlives the workers that read it.
        settings.ReliefSources = reliefInputs.get();
    }

    // Counts by the same rule as the InputDone call further down, which leaves skipped inputs out,
    // so the progress can reach its total. Inputs that carry an error are counted, as they are
    // reported as failed.
    const std::size_t counted = static_cast<std::size_t>(
        std::count_if(inputs.begin(), inputs.end(), [](const Input& input) { return input.Skipped.empty(); }));
    report.Start(counted, plan.Outputs.size(), part);

    // Tests the copy in settings, not line->Latest, so that of the parts of a sharded run one
    // alone writes the lists. A list that cannot be written is reported, and the conversion goes
    // on.
    if (settings.Latest) {
        for (const auto& [name, text] : {std::pair{"latest.txt", &latest.LatestList}, {"superseded.txt", &latest.SupersededList}}) {
            try {
                base::WriteFileAtomically(settings.OutputDir / name, *text);
                report.Wrote(text->size());
            } catch (const std::exception& e) {
                report.Error(e.what());
            }
        }
    }

    // The per-input outputs of each input (its NAME's, fed by every input of
    // that NAME), for the manifest.
    std::vector<std::vector<std::size_t>> outputsOf(inputs.size());
    // The comparison leans on the order of the OutputKind values: a kind up to GeoTiff is taken as
    // a per-input output. One output can have several inputs, and then its index is entered under
    // each of them.
    for (std::size_t k = 0; k < plan.Outputs.size(); ++k)
        if (plan.Outputs[k].Kind <= convert::OutputKind::GeoTiff)
            for (const std::size_t i : plan.Outputs[k].Inputs) outputsOf[i].push_back(k);
    // A per-input relief map is fed by the inputs around it as well.
    const auto feeding = [&](const convert::PlannedOutput& output) {
        // Both the question whether an output is up to date and the record made after writing take
        // their list from here, so they compare like with like. Building the two lists in
        // different ways would make outputs look stale.
        std::vector<std::pair<std::string, fs::path>> fed;
        for (const std::size_t i : output.Inputs) {
            fed.emplace_back(inputs[i].Path, inputs[i].File);
            if (reliefInputs && output.Kind == convert::OutputKind::GeoTiff)
                for (const Input* around : reliefInputs->Around(inputs[i], reliefHalo))
                    fed.emplace_back(around->Path, around->File);
        }
        return fed;
    };
    const auto optionsOf = [&](convert::OutputKind kind) {
        // The program's version opens the text, so an output recorded by another version does not
        // match. Outputs that are not GeoTIFFs or mosaics have just this, because the sea and CRS
        // options do not touch them.
        std::string options = "korvale-convert " KORVALE_VERSION;
        if (kind == convert::OutputKind::GeoTiff || kind == convert::OutputKind::Mosaic) {
            options += settings.Wanted.Cog ? " cog" : " tif";
            options += " sea=" + std::to_string(static_cast<int>(settings.Sea)) + " crs=" + settings.Crs;
            if (settings.Relief) {
                options += ' ';
                options += convert::ReliefSettingsText(*settings.Relief);
            }
        }
        return options;
    };
    const auto upToDate = [&](std::size_t i) {
        // An input with an error or marked as skipped has to pass through ConvertInput and not be
        // called fresh. The test for an empty list matters too: with no outputs the loop below
        // would find nothing stale and return true.
        if (line->Force || outputsOf[i].empty() || !inputs[i].Error.empty() || !inputs[i].Skipped.empty()) return false;
        // One stale output is enough to convert the input again with all its outputs: if A.csv is
        // out of date, A.txt is written anew as well.
        for (const std::size_t k : outputsOf[i]) {
            const convert::PlannedOutput& output = plan.Outputs[k];
            if (!manifest.UpToDate(base::Utf8OfPath(output.Path.filename()), optionsOf(output.Kind), feeding(output)))
                return false;
        }
        return true;
    };

    std::map<std::string, std::string> writtenFor;  // output NAME -> the input it came from
    // Grows in step with layouts, so that entry n of both belongs to one input. It holds pointers
    // into inputs, which must therefore not be resized or reordered from here on.
    std::vector<const Input*> sheets;
    std::vector<korvale::gis::MosaicSheet> layouts;
    // Elements of char and not bool: the workers set them from several threads, and
    // std::vector<bool> packs neighbours into one word, so that two threads would write the same
    // memory.
    std::vector<char> fresh(inputs.size(), 0);
    // The first callback runs on the workers, several at a time, and of main's own containers
    // writes just its element of fresh. The second takes the results one after another, which is
    // why it can change writtenFor, sheets and layouts without a lock. plan.WriteAfter and
    // beforeWriting order the writes of inputs that share a NAME, so that the later one's output
    // is what stays.
    convert::RunInOrder(
        inputs.size(), jobs, plan.WriteAfter, gis,
        [&](std::size_t i, convert::Worker& worker, const std::function<void()>& beforeWriting) {
            // Up to date, and nothing else of the run needs its grid: left as it is.
            if (settings.Merge.empty() && !wantTiles && upToDate(i)) {
                // The empty result carries no error, so without this mark the second callback
                // would report the input as converted.
                fresh[i] = 1;
                return ConvertResult{};
            }
            ConvertResult result = convert::ConvertInput(worker, inputs[i], settings, inputSet, beforeWriting);
            // Its file's hash read here, on the worker, not where the outputs are recorded one after another.
            for (const std::size_t k : outputsOf[i])
                manifest.Prepare(base::Utf8OfPath(plan.Outputs[k].Path.filename()), inputs[i].Path, inputs[i].File);
            return result;
        },
        [&](std::size_t i, ConvertResult& result) {
            const Input& input = inputs[i];
            for (const std::string& warning : result.Warnings) report.Warning(warning);
            for (const std::string& reason : result.Errors) report.Error(input.Path + ": " + reason);
            report.Transformation(result.Transformation, result.DatumWarnings);
            if (result.Wrote) {
                const std::string name = korvale::block::OutputName(input.Name, "");
                // emplace leaves an existing entry alone and reports that through first, so the
                // iterator still shows the input whose output was just replaced.
                auto [it, first] = writtenFor.emplace(name, input.Path);
                if (!first) {
                    report.Warning(input.Path + ": its output replaced that of " + it->second);
                    // Moved on to the newest input: with three inputs of one NAME, the third's
                    // warning names the second and not the first.
                    it->second = input.Path;
                }
            }
            // Each output as it now stands, with every input that fed it.
            for (const auto& [file, hash] : result.Written)
                for (const std::size_t k : outputsOf[i])
                    if (base::Utf8OfPath(plan.Outputs[k].Path.filename()) == file)
                        manifest.Record(file, hash, optionsOf(plan.Outputs[k].Kind), feeding(plan.Outputs[k]));
            if (!result.Written.empty()) base::HoldForTest("input-written");
            if (result.Layout) {
                // Only inputs that returned a layout enter the mosaic, in the order in which this
                // callback receives them.
                sheets.push_back(&input);
                layouts.push_back(std::move(*result.Layout));
            }
            if (input.Skipped.empty() && !base::StopRequested())
                report.InputDone(input.Path,
                                 fresh[i] ? convert::InputStatus::UpToDate
                                 : result.Errors.empty() ? convert::InputStatus::Converted
                                                         : convert::InputStatus::Failed,
                                 result.Cells, result.Bytes);
        });
    if (base::StopRequested()) stopped();
    // The outputs' names on disk: one flush of the directory for the whole run.
    if (!writtenFor.empty()) {
        try {
            // The added "." makes the output directory the parent of the path that is passed. A
            // failed flush is reported and leads to status 1, but the files already written stay
            // where they are.
            base::FlushDirectoryOf(settings.OutputDir / ".");
        } catch (const std::exception& e) {
            report.Error(e.what());
        }
    }

    if (wantTiles) {
        report.Stage("tiles", base::Utf8OfPath(tileOptions.Output));
        if (!gisMissing.empty()) report.Error(gisMissing);  // told once, then each input it leaves out
        // Which part to write is carried by tileOptions (ShardK, ShardN). The inputs given here
        // are the whole run's, because the set is planned from all of them.
        const convert::TilesOutcome tiles = convert::WriteTilesOf(part.Whole() ? inputs : everyInput, tileOptions, settings.Sea, gis, jobs, inputSet);
        if (base::StopRequested()) stopped();
        for (const std::string& warning : tiles.Warnings) report.Warning(warning);
        for (const std::string& failure : tiles.Errors) report.Error(failure);
        report.Transformation(tiles.Transformation, tiles.DatumWarnings);
        if (!tiles.Summary.empty()) report.Note(tiles.Summary);
        if (const auto written = convert::StatOf(tileOptions.Output)) report.Wrote(written->Size);
    }
    // Said only when nothing else has failed. If the inputs themselves failed, their own messages
    // already explain why there is nothing to join.
    if (!settings.Merge.empty() && layouts.empty() && !report.Failed())
        report.Error(base::Utf8OfPath(settings.Merge) + ": no sheet or tile to make a mosaic of");
    if (!settings.Merge.empty() && !layouts.empty()) {
        report.Stage("mosaic", base::Utf8OfPath(settings.Merge));
        // The relief writer receives the pointer, which may be null, while the plain mosaic
        // dereferences it. That relies on NeedsGis being true for a mosaic, as without relief the
        // loading above is not put off. layouts is moved from and must not be read afterwards.
        const ConvertResult mosaic =
            settings.Relief ? convert::WriteReliefMosaicOf(gis, sheets, std::move(layouts), settings, inputSet, jobs)
                            : convert::WriteMosaicOf(*gis, sheets, std::move(layouts), settings, inputSet, jobs,
                                                     part.K, part.N);
        if (base::StopRequested()) stopped();
        for (const std::string& warning : mosaic.Warnings) report.Warning(warning);
        for (const std::string& failure : mosaic.Errors) report.Error(failure);
        report.Transformation(mosaic.Transformation, mosaic.DatumWarnings);
        // The size counts only if this run wrote the mosaic: after a failed write an older file
        // may still stand under that name, and StatOf would find it.
        if (const auto written = convert::StatOf(settings.Merge); written && mosaic.Wrote) report.Wrote(written->Size);
    }
    try {
        // Saved before the status is worked out, so that a manifest that cannot be written also
        // ends the run with status 1.
        manifest.Save();
    } catch (const std::exception& e) {
        report.Error(e.what());
    }
    const int status = report.Failed() ? 1 : 0;
    report.End(status);
    return status;
}
