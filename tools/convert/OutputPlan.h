// The outputs of one run, laid out before anything is written: what each is,
// where it goes and which inputs feed it, so that every output has one place
// of its own. Two different outputs that would land on the same file (the
// mosaic and an input's CSV, the tile set and the mosaic, an output inside
// the tile folder) make the run refuse before it writes anything, as does
// an output of all inputs that would replace one of them. Per-input outputs
// of inputs that share a NAME are one output written in turn: the later
// input's replaces the earlier one's.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Convert.h"
#include "Tiles.h"
#include "base/OutputFile.h"

namespace korvale::convert {

enum class OutputKind {
    Listing,  // NAME.txt of an input
    Csv,      // NAME.csv of an input
    GeoTiff,  // NAME.tif of an input (a COG with --cog)
    Mosaic,   // --merge FILE, of every input
    Tiles,    // --tiles OUT, of every input: a file, or a folder that owns all below it
    List,     // latest.txt or superseded.txt of --latest
    Manifest, // korvale-manifest.tsv in the output directory
};

struct PlannedOutput {
    OutputKind Kind = OutputKind::Listing;
    std::filesystem::path Path;
    /// The inputs that feed it, indices into the run's inputs in input order:
    /// one for a per-input output (each input of the same NAME, in turn),
    /// every input that converts for the mosaic and the tile set.
    std::vector<std::size_t> Inputs;
    /// A folder of tiles: every path below it belongs to it.
    bool Folder = false;
};

struct OutputPlan {
    std::vector<PlannedOutput> Outputs;
    /// For each input, the input before it whose per-input outputs it
    /// replaces (they are written in input order), or -1.
    std::vector<std::ptrdiff_t> WriteAfter;
    /// Not empty: why the run cannot go on, a whole message naming the place
    /// and both outputs (or the output and the input).
    std::string Collision;
};

/// The outputs of a run of these inputs. Paths compare as the file system
/// would: through links and ".." to the directories they reach; names that
/// differ only in ASCII case are one place when the file system says so (an
/// existing file is found under the other name), and when neither exists yet,
/// so that a run means the same on a file system that folds case (Windows,
/// macOS) as on one that does not.
OutputPlan PlanOutputs(const std::vector<Input>& inputs, const Settings& settings, const TileOptions& tiles,
                       const base::InputSet& inputSet);

/// Whether a and b name one place, as PlanOutputs compares them.
bool SamePlace(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace korvale::convert
