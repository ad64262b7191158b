// The batch converter's work: finding elevation files below the paths it is
// given, with the catalogue's walk and rules, and converting each sheet or
// tile into the viewer's text and CSV exports (through the same loaders and
// writers as the viewer) and into GeoTIFFs, one per sheet or one mosaic of
// all, through the GIS module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/MemoryBudget.h"
#include "base/OutputFile.h"
#include "block/Export.h"
#include "block/MeshStore.h"
#include "dem/XmlDem.h"
#include "gis/Gis.h"
#include "mesh/MeshSheet.h"
#include "raster/ReliefMap.h"

namespace korvale::convert {

/// What a file found is read as.
enum class InputKind {
    MeshSheet,  // a .mem sheet
    Dem,        // a GSI XML DEM tile, or a zip archive of them
    GeoTiff,    // a single-band GeoTIFF or COG DEM, named on the command line (web tiles only)
};

/// One thing the search came upon: a file to convert, or a path that failed
/// on the way (Error not empty), reported in its place.
struct FoundPath {
    std::filesystem::path Path;
    std::string Error;
    InputKind Kind = InputKind::MeshSheet;
    /// Named on the command line itself, not found in a directory.
    bool Named = false;
};

/// The files named by path, in the catalogue's order. A directory is walked
/// as the viewer's search walks it (catalog/DirectoryWalk.h): depth first,
/// names in the catalogue's order, hidden ones included, a subdirectory
/// searched where its entry comes. Every entry whose name the catalogue's
/// rule marks (catalog::KindOfName) and which is a regular file, or a
/// symbolic link to one, is found as that kind. Symbolic links to
/// directories are not followed (so link loops end), and a directory whose
/// name marks a file is searched but is no file. Any other path is a file to
/// convert whatever its name, if it is a regular file or a link to one: of
/// the kind its name marks, else a DEM when it begins as a zip archive or an
/// XML document does, else a mesh sheet. Missing paths, directories that
/// cannot be listed, broken links and special files (devices, FIFOs,
/// sockets) come back as errors.
std::vector<FoundPath> FindInputs(const std::filesystem::path& path);

/// One sheet or tile to convert, or a failure met while finding them.
struct Input {
    /// How messages name it (UTF-8): the file, or for a tile in an archive
    /// the archive and its entries (dem::DisplayName).
    std::string Path;
    InputKind Kind = InputKind::MeshSheet;
    /// The file read: the sheet, or the tile's XML file or archive.
    std::filesystem::path File;
    /// The file name the outputs are named after (block::OutputName): the
    /// sheet's, or the tile's XML file's (an archive's entry without its
    /// folders).
    std::string Name;
    /// For a tile: its archive (shared by the tiles of one file) and metadata.
    std::shared_ptr<const dem::DemArchive> Archive;
    dem::DemTileInfo Tile;
    /// Not empty: why this could not be converted (Path names what).
    std::string Error;
    /// Not empty: an entry of an archive of tiles that is no DEM, passed over.
    std::string Skipped;
};

/// The inputs of the found paths, in their order: a mesh sheet is one; a DEM
/// file is each of its tiles, then each broken entry as an error and each
/// entry that is no DEM as passed over (Skipped). A DEM file without a tile
/// and without a broken entry is one input: an error when it was named on the
/// command line, passed over when a directory's search found it (any zip
/// archive is looked into, and most hold no DEM).
std::vector<Input> InputsOf(const std::vector<FoundPath>& found);

struct Outputs {
    bool Text = false;
    bool Csv = false;
    /// One GeoTIFF per sheet (NAME.tif), a COG with Cog.
    bool Tif = false;
    bool Cog = false;
};

class ReliefInputs;

struct Settings {
    Outputs Wanted;
    /// Set: the GeoTIFF outputs are this relief map of the heights, not the
    /// heights (Relief.h), each input's map made with its neighbours from
    /// ReliefSources.
    std::optional<raster::ReliefSettings> Relief;
    const ReliefInputs* ReliefSources = nullptr;
    /// Not empty: one mosaic of every sheet there instead of a GeoTIFF per
    /// sheet (a COG with Wanted.Cog).
    std::filesystem::path Merge;
    /// The CRS to warp the GeoTIFFs to; empty for each sheet's own.
    std::string Crs;
    /// How the GeoTIFFs' tiles are compressed.
    gis::Codec Codec = gis::Codec::Deflate;
    dem::SeaHeights Sea = dem::SeaHeights::NoData;
    std::filesystem::path OutputDir = ".";
    /// --latest: latest.txt and superseded.txt go into OutputDir.
    bool Latest = false;

    bool PerSheetGeoTiff() const { return Merge.empty() && (Wanted.Tif || Wanted.Cog); }
    bool NeedsGis() const { return !Merge.empty() || Wanted.Tif || Wanted.Cog; }
};

/// Where a per-input output of the input goes: NAME (block::OutputName of
/// its file name) and extension in settings.OutputDir.
std::filesystem::path PerInputTarget(const Settings& settings, const Input& input, std::string_view extension);

/// The most memory converting the input as settings say takes (its read, its
/// block in the store, its exports' room, GDAL's working buffers), known
/// before anything is read: what the conversion reserves of the budget.
std::uint64_t MemoryNeedOf(const Input& input, const Settings& settings);

/// What one converting thread keeps from one input to the next: a store for
/// the listing's load and the memory of the exports, and the share of the
/// memory budget that covers them.
struct Worker {
    std::unique_ptr<block::MeshStore> Store = std::make_unique<block::MeshStore>();
    block::ExportBuffer Text;
    block::ExportBuffer Csv;
    base::MemoryBudget::Reservation Memory;
    gis::GisModule* Gis = nullptr;  // loaded when a GIS output is asked for
    /// The archive of the last tile read, kept open for the next one.
    std::unique_ptr<dem::DemTileReader> Tiles;
};

struct ConvertResult {
    /// Why the input was not converted (nothing was written), or why an output
    /// could not be written (each naming its file); empty when all went well.
    std::vector<std::string> Errors;
    /// What the user should know of an input that converted: rows its record
    /// numbers show to be left out, GDAL's warnings ("PATH: reason").
    std::vector<std::string> Warnings;
    /// The datum transformation of a warped output and the datum grids it
    /// lacked (gis::Outcome), each to be told once per run.
    std::string Transformation;
    std::vector<std::string> DatumWarnings;
    /// At least one output file was written.
    bool Wrote = false;
    /// The outputs written: file name and SHA-256 (for the manifest).
    std::vector<std::pair<std::string, std::string>> Written;
    /// The cells of the input's grid and the bytes its outputs took.
    std::uint64_t Cells = 0;
    std::uint64_t Bytes = 0;
    /// With a mosaic asked for: the sheet's lattice and size (no heights),
    /// when it could be read.
    std::unique_ptr<gis::MosaicSheet> Layout;
};

/// Converts one input as settings say: NAME.txt and NAME.csv (the viewer's
/// exports of its load), NAME.tif (a GeoTIFF or COG of its grid); with a
/// mosaic asked for, reads the input's layout instead of writing a GeoTIFF.
/// First the worker's share of the memory budget is made MemoryNeedOf the
/// input: at once when it fits, else the worker gives back what it kept and
/// waits with nothing held (base/MemoryBudget.h); a need beyond the whole
/// budget is the input's error. A stop asked for ends it between rows and
/// before it writes (base/Stop.h).
/// Every output is formed before any is written, so an input that does not
/// convert writes nothing; each output replaces its file whole or leaves it as
/// it was, and one that fails (or is one of the inputs) takes nothing from
/// the others. beforeWriting is called once everything is formed, before the
/// first file is written. Each file is on disk before it takes its name; the
/// output directory's entries are left for the caller to flush once at the
/// end of the run (base::FlushDirectoryOf).
ConvertResult ConvertInput(Worker& worker, const Input& input, const Settings& settings,
                           const base::InputSet& inputs, const std::function<void()>& beforeWriting);

/// The grid of an input with its heights, sea as settings say, as the viewer
/// reads it for its GeoTIFF (catalog::ReadEntryGrid); a tile read through the
/// worker's open archive when one is given. Throws base::Error naming the
/// input.
dem::DemGrid GridOf(const Input& input, dem::SeaHeights sea, Worker* worker = nullptr);

/// Why the sheets cannot make one mosaic for being of several products (a
/// line naming target, each product and its first sheet); empty when they can.
std::string MixedProducts(const std::vector<gis::MosaicSheet>& layouts, const std::string& target);

/// The sheets and their layouts in the order a mosaic lays them down: where
/// they overlap the later one wins (dem::Supersedes).
void OrderBySurvey(std::vector<const Input*>& sheets, std::vector<gis::MosaicSheet>& layouts);

/// What became of an output, into the result of the input or mosaic it was of.
void TakeOutcome(ConvertResult& result, const gis::Outcome& outcome);

/// Why the sheets make no mosaic at settings.Merge (it is one of the inputs,
/// or they are of several products), a line naming it; empty when they do.
std::string MosaicRefusal(const std::vector<gis::MosaicSheet>& layouts, const Settings& settings,
                          const base::InputSet& inputs);

/// Writes the mosaic of the sheets (which come with their layouts; laid down
/// by OrderBySurvey) to settings.Merge with `threads` threads; of a sharded
/// run (--shard K/N, partN > 1) its part K of N, which --join takes. Sheets
/// of more than one product are refused, naming them. The result's errors
/// are complete "PATH: reason" lines.
ConvertResult WriteMosaicOf(gis::GisModule& gis, std::vector<const Input*> sheets,
                            std::vector<gis::MosaicSheet> layouts, const Settings& settings,
                            const base::InputSet& inputs, int threads, int partK = 1, int partN = 1);

}  // namespace korvale::convert
