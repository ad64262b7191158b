#include "Convert.h"

#include "Relief.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>

#include "base/InputFile.h"
#include "base/Stop.h"
#include "base/Utf8Path.h"
#include "block/GridLoad.h"
#include "block/MemoryNeed.h"
#include "catalog/Catalog.h"
#include "catalog/DirectoryWalk.h"
#include "catalog/EntryGrid.h"
#include "dem/FileStart.h"
#include "mesh/MeshLoader.h"
#include "Latest.h"
#include "Manifest.h"

namespace korvale::convert {
namespace fs = std::filesystem;
using korvale::base::MessageId;

namespace {

std::string Reason(base::MessageId id, const std::error_code& ec = {})
{
    return base::ReasonText({id, {}}, base::Language::English, ec ? ec.default_error_condition().value() : 0);
}

// Why a path named on the command line that is no directory cannot be
// converted; empty for a regular file (links followed). Opening anything else
// could block or never end.
std::string WhyNotAFile(const fs::path& path, const fs::file_status& target, const std::error_code& ec)
{
    if (fs::is_regular_file(target)) return {};
    if (fs::exists(target)) return Reason(base::MessageId::NotARegularFile);
    std::error_code linkEc;
    if (fs::is_symlink(fs::symlink_status(path, linkEc))) return Reason(base::MessageId::BrokenLink);
    if (target.type() == fs::file_type::not_found) return Reason(base::MessageId::NoSuchFile);
    return Reason(base::MessageId::CannotExamine, ec);
}

// Anything but MeshSheet counts as Dem, so FileKind::None has to be dealt with before the call, as
// KindOfNamedFile does.
InputKind KindOf(catalog::FileKind kind)
{
    return kind == catalog::FileKind::MeshSheet ? InputKind::MeshSheet : InputKind::Dem;
}

// A file named on the command line: what its content shows it to be (a zip
// archive, XML in any encoding), else the kind its name marks, else a TIFF in
// either byte order, classic or BigTIFF, by its first bytes, else a mesh sheet.
InputKind KindOfNamedFile(const fs::path& path)
{
    const catalog::FileKind byName = catalog::KindOfName(base::Utf8OfPath(path.filename()));
    std::string head;
    try {
        head = base::ReadFileHead(path, dem::FileStartBytes);
    } catch (const std::exception&) {
        return byName == catalog::FileKind::None ? InputKind::MeshSheet : KindOf(byName);  // the reader says why
    }
    if (const catalog::FileKind content = catalog::KindOfContent(head); content != catalog::FileKind::None)
        return KindOf(content);
    if (byName != catalog::FileKind::None) return KindOf(byName);
    for (const std::string_view tiff : {std::string_view("II*\0", 4), std::string_view("MM\0*", 4),
                                        std::string_view("II+\0", 4), std::string_view("MM\0+", 4)})
        if (std::string_view(head).substr(0, 4) == tiff) return InputKind::GeoTiff;
    return InputKind::MeshSheet;
}

void SearchDirectory(const fs::path& dir, std::vector<FoundPath>& found)
{
    using catalog::FoundType;
    catalog::WalkEvents events;
    events.DirectoryFailed = [&found](const fs::path& path, const std::error_code& ec) {
        found.push_back({path, Reason(base::MessageId::CannotListDirectory, ec)});
    };
    events.NameMatched = [&found](const fs::path& path, catalog::FileKind kind, FoundType type,
                                  const std::error_code& ec) {
        switch (type) {
        case FoundType::RegularFile: found.push_back({path, {}, KindOf(catalog::KindOfFile(path, kind))}); break;
        case FoundType::Directory: break;  // searched where it stands, or a link not followed
        case FoundType::Other: found.push_back({path, Reason(base::MessageId::NotARegularFile)}); break;
        case FoundType::BrokenLink: found.push_back({path, Reason(base::MessageId::BrokenLink)}); break;
        case FoundType::Unknown: found.push_back({path, Reason(base::MessageId::CannotExamine, ec)}); break;
        }
    };
    catalog::DirectoryWalk walk(dir, std::move(events));
    while (walk.Step(1 << 16)) {
    }
}

// The reason of an error whose text names the input first ("PATH: reason").
std::string ReasonOf(const std::string& inputPath, const std::string& what)
{
    // Messages are later shown with the path in front, so a path already there is cut off: for
    // input a.xml, "a.xml: bad header" becomes "bad header". Text that starts otherwise is kept
    // whole.
    const std::string prefix = inputPath + ": ";
    return what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
}

std::string FileNameOf(const dem::DemTileInfo& tile)
{
    if (tile.Path.Entries.empty()) return base::Utf8OfPath(tile.Path.File.filename());
    const std::string& entry = tile.Path.Entries.back();
    const auto slash = entry.rfind('/');
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

// The lattice and size of an input, without its heights.
dem::DemGrid LayoutOf(const Input& input, dem::SeaHeights sea)
{
    if (input.Kind == InputKind::MeshSheet)
        return mesh::ReadMeshSheet(base::Utf8OfPath(input.File), {sea, false}).Grid;
    const dem::DemTileInfo& tile = input.Tile;
    dem::DemGrid grid;
    grid.Product = tile.Product;
    grid.Datum = tile.Datum;
    grid.Code = tile.Code;
    grid.Date = tile.Date;
    grid.Columns = tile.Columns;
    grid.Rows = tile.Rows;
    grid.Geo = tile.Geo;
    grid.Ticks = tile.Ticks;
    return grid;
}

// Cells of the input's grid, and its rows and columns at most.
std::uint64_t CellsOf(const Input& input, int& rows, int& columns)
{
    rows = input.Kind == InputKind::MeshSheet ? mesh::MaxRowCount : input.Tile.Rows;
    columns = input.Kind == InputKind::MeshSheet ? mesh::MeshColumns : input.Tile.Columns;
    return static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns);
}

// What reading the input's grid takes (a sheet is read whole for any output).
std::uint64_t ReadBytesOf(const Input& input)
{
    return catalog::EntryReadBound(
        input.Kind == InputKind::MeshSheet ? catalog::FileKind::MeshSheet : catalog::FileKind::DemTile, input.Tile);
}

// GDAL's buffers while it writes or warps one grid (its warper's default
// working memory); its block cache counts among the budget's reserve.
constexpr std::uint64_t GdalWorkBytes = std::uint64_t{64} << 20;

// The worker's store slot and export buffers given back.
void ReleaseKept(Worker& worker)
{
    block::RemoveBlock(*worker.Store, 0);
    worker.Text.Release();
    worker.Csv.Release();
    worker.Memory.Release();
}

// At the end of an input the worker keeps only its export buffers, and its
// share of the budget shrinks to them.
struct KeepOnlyBuffers {
    Worker& Kept;
    ~KeepOnlyBuffers()
    {
        block::RemoveBlock(*Kept.Store, 0);
        Kept.Memory.ShrinkTo(Kept.Text.Capacity() + Kept.Csv.Capacity());
    }
};

// Makes the worker's share of the budget `need`: at once when it fits,
// otherwise with nothing held while it waits, so no wait holds what another
// waits for.
void ReserveFor(Worker& worker, std::uint64_t need, const std::string& what)
{
    if (need <= worker.Memory.Bytes()) return;
    base::MemoryBudget& budget = base::ProcessMemoryBudget();
    if (budget.TryReserveMore(worker.Memory, need - worker.Memory.Bytes())) return;
    ReleaseKept(worker);
    worker.Memory = budget.Reserve(need, what);
}

}  // namespace

fs::path PerInputTarget(const Settings& settings, const Input& input, std::string_view extension)
{
    return settings.OutputDir / base::PathOfUtf8(block::OutputName(input.Name, extension));
}

std::uint64_t MemoryNeedOf(const Input& input, const Settings& settings)
{
    const Outputs& wanted = settings.Wanted;
    const bool listing = wanted.Text || wanted.Csv;
    int rows = 0, columns = 0;
    const std::uint64_t cells = CellsOf(input, rows, columns);
    const std::uint64_t points = block::PointsAtMost(rows, columns);
    std::uint64_t need = 0;
    // A tile's layout for the mosaic comes from its metadata; anything else reads the grid.
    if (listing || settings.PerSheetGeoTiff() || input.Kind == InputKind::MeshSheet) need += ReadBytesOf(input);
    if (listing) need += block::StoreBytes(rows, columns);
    if (wanted.Text) need += block::TextExportRoom(points);
    if (wanted.Csv) need += block::CsvExportRoom(points);
    if (settings.PerSheetGeoTiff()) {
        need += GdalWorkBytes;
        // A tile's grid taken from its load for the GeoTIFF: heights and classes.
        if (listing && input.Kind == InputKind::Dem) need += cells * (sizeof(float) + 1);
    }
    return need;
}

// A directory may give any number of entries, none included; any other path gives exactly one,
// with a reason in it when it cannot be converted.
std::vector<FoundPath> FindInputs(const fs::path& path)
{
    std::vector<FoundPath> found;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        SearchDirectory(path, found);
    } else {
        std::string error = WhyNotAFile(path, status, ec);
        // The contents are looked at only once the path is known to be a regular file. With an
        // error the kind is just a filler, since InputsOf passes such an entry on unopened.
        const InputKind kind = error.empty() ? KindOfNamedFile(path) : InputKind::MeshSheet;
        found.push_back({path, std::move(error), kind, true});
    }
    return found;
}

std::vector<Input> InputsOf(const std::vector<FoundPath>& found)
{
    std::vector<Input> inputs;
    for (const FoundPath& item : found) {
        Input input;
        input.Path = base::Utf8OfPath(item.Path);
        input.Kind = item.Kind;
        input.File = item.Path;
        input.Name = base::Utf8OfPath(item.Path.filename());
        input.Error = item.Error;
        if (item.Kind != InputKind::Dem || !item.Error.empty()) {
            inputs.push_back(std::move(input));
            continue;
        }
        auto archive = std::make_shared<const dem::DemArchive>(item.Path);
        dem::DemListing listing;
        try {
            listing = base::MemoryGuarded(input.Path, [&] { return archive->List(); });
        } catch (const std::exception& e) {
            input.Error = ReasonOf(input.Path, e.what());
        }
        if (!input.Error.empty()) {
            inputs.push_back(std::move(input));
            continue;
        }
        for (dem::DemTileInfo& tile : listing.Tiles) {
            Input t;
            t.Path = dem::DisplayName(tile.Path);
            t.Kind = InputKind::Dem;
            t.File = item.Path;
            t.Name = FileNameOf(tile);
            t.Archive = archive;
            t.Tile = std::move(tile);
            inputs.push_back(std::move(t));
        }
        const bool anyBroken = std::any_of(listing.Skipped.begin(), listing.Skipped.end(), [](const auto& e) {
            return dem::KindOf(e) == dem::DemErrorKind::Invalid;
        });
        if (listing.Tiles.empty() && !anyBroken && !listing.Skipped.empty()) {
            // Nothing in the file is a DEM: one line for it, the archive's own when it has one.
            const auto own = std::find_if(listing.Skipped.begin(), listing.Skipped.end(),
                                          [&](const auto& e) { return e.Path() == input.Path; });
            const base::Error& said = own != listing.Skipped.end() ? *own : listing.Skipped.front();
            input.Path = said.Path();
            (item.Named ? input.Error : input.Skipped) = said.Reason();
            inputs.push_back(std::move(input));
            continue;
        }
        for (const base::Error& skipped : listing.Skipped) {
            if (dem::KindOf(skipped) == dem::DemErrorKind::NotDem && skipped.Path() == input.Path) continue;
            Input s = input;
            s.Path = skipped.Path();
            (dem::KindOf(skipped) == dem::DemErrorKind::Invalid ? s.Error : s.Skipped) = skipped.Reason();
            inputs.push_back(std::move(s));
        }
    }
    return inputs;
}

namespace {

// The worker's reader of the input's archive: the tiles of one archive come
// one after another, each worker reading them through the archive opened once.
dem::DemTileReader& ReaderOf(Worker& worker, const Input& input)
{
    if (!worker.Tiles || &worker.Tiles->Archive() != input.Archive.get())
        worker.Tiles = std::make_unique<dem::DemTileReader>(*input.Archive);
    return *worker.Tiles;
}

}  // namespace

dem::DemGrid GridOf(const Input& input, dem::SeaHeights sea, Worker* worker)
{
    if (input.Kind == InputKind::MeshSheet)
        return catalog::ReadEntryGrid(catalog::FileKind::MeshSheet, {input.File, {}}, sea);
    return catalog::ReadEntryGrid(catalog::FileKind::DemTile, input.Tile.Path, sea, [&](const dem::DemTilePath& tile) {
        return worker == nullptr ? input.Archive->Read(tile) : ReaderOf(*worker, input).Read(tile);
    });
}

ConvertResult ConvertInput(Worker& worker, const Input& input, const Settings& settings,
                           const base::InputSet& inputs, const std::function<void()>& beforeWriting)
{
    using namespace korvale::block;
    using namespace korvale::mesh;
    ConvertResult result;
    if (!input.Error.empty()) {
        result.Errors.push_back(input.Error);
        return result;
    }
    if (!input.Skipped.empty()) {
        result.Warnings.push_back(input.Path + ": " + input.Skipped + "; passed over");
        return result;
    }
    const Outputs& wanted = settings.Wanted;
    const bool reliefPerInput = settings.Relief && settings.PerSheetGeoTiff();
    if (input.Kind == InputKind::GeoTiff) {
        if (wanted.Text || wanted.Csv || (settings.NeedsGis() && !reliefPerInput)) {
            result.Errors.push_back("a GeoTIFF is read for --tiles and relief maps of each input only");
            return result;
        }
        if (!reliefPerInput) return result;
    }
    // Every output is formed before anything is written, so an input that
    // does not convert leaves the output directory as it was.
    const KeepOnlyBuffers keep{worker};
    std::string_view text, csv;
    dem::DemGrid grid;
    try {
        ReserveFor(worker, MemoryNeedOf(input, settings), input.Path);
        base::HoldForTest("input");
        base::MemoryGuarded(input.Path, [&] {
            bool haveGrid = false;
            // The whole block converted into the worker's store, then its exports.
            const auto exportBlock = [&](BlockLoad& load) {
                load.Start();
                while (load.ConvertNextRow()) base::ThrowIfStopped(input.Path);
                const BlockView block = ViewOfSlot(*worker.Store, 0);
                if (wanted.Text) text = worker.Text.TextExport(load.InfoLines(), block);
                if (wanted.Csv) csv = worker.Csv.CsvExport(block);
            };
            if (input.Kind == InputKind::GeoTiff) {
                // Read window by window as its map is written.
            } else if ((wanted.Text || wanted.Csv) && input.Kind == InputKind::MeshSheet) {
                MeshLoad load(*worker.Store, 0, input.Path);
                exportBlock(load);
                if (std::string notice = RowsLeftOutText(load.Rows(), base::Language::English); !notice.empty())
                    result.Warnings.push_back(input.Path + ": " + notice);
            } else if (wanted.Text || wanted.Csv) {
                GridLoad load(*worker.Store, 0, input.Tile.Path,
                              [&](const dem::DemTilePath& tile, const std::atomic<bool>* stop) {
                                  return ReaderOf(worker, input).Read(tile, stop);
                              });
                exportBlock(load);
                // The tile read once serves its GeoTIFF too.
                if (settings.PerSheetGeoTiff()) {
                    grid = load.Grid();
                    dem::SetTileSea(grid, settings.Sea);
                    haveGrid = true;
                }
            }
            if (settings.PerSheetGeoTiff() && !haveGrid && !settings.Relief) grid = GridOf(input, settings.Sea, &worker);
            if (!settings.Merge.empty() && input.Kind != InputKind::GeoTiff)
                result.Layout = std::make_unique<gis::MosaicSheet>(
                    gis::MosaicSheet{input.Path, LayoutOf(input, settings.Sea), ReadBytesOf(input)});
        });
    } catch (const std::exception& e) {
        result.Errors.push_back(ReasonOf(input.Path, e.what()));
    }
    if (!result.Errors.empty()) {
        result.Warnings.clear();
        result.Layout.reset();
        return result;
    }
    // The cells its grid has: a tile's from its metadata, a sheet's as read.
    if (input.Kind == InputKind::Dem)
        result.Cells = static_cast<std::uint64_t>(input.Tile.Columns) * static_cast<std::uint64_t>(input.Tile.Rows);
    else if (!grid.Heights.empty())
        result.Cells = static_cast<std::uint64_t>(grid.Columns) * static_cast<std::uint64_t>(grid.Rows);
    else if (result.Layout)
        result.Cells = static_cast<std::uint64_t>(result.Layout->Grid.Columns) * static_cast<std::uint64_t>(result.Layout->Grid.Rows);
    else
        result.Cells = static_cast<std::uint64_t>(ViewOfSlot(*worker.Store, 0).Rows) * mesh::MeshColumns;
    if (beforeWriting) beforeWriting();
    if (base::StopRequested()) return {};

    // Each output replaces its file whole or leaves it as it was; one that
    // fails takes nothing back from the others.
    auto targetOf = [&](std::string_view extension) { return PerInputTarget(settings, input, extension); };
    auto write = [&](bool asked, std::string_view extension, std::string_view bytes) {
        if (!asked) return;
        try {
            base::MemoryGuarded({}, [&] {
                const fs::path target = targetOf(extension);
                inputs.Check(target);
                base::WriteFileAtomically(target, bytes, base::DirectoryFlush::ByCaller);
                result.Written.emplace_back(base::Utf8OfPath(target.filename()), Sha256Of(bytes));
            });
            result.Wrote = true;
            result.Bytes += bytes.size();
        } catch (const std::exception& e) {
            result.Errors.emplace_back(e.what());  // names the output file
        }
    };
    write(wanted.Text, ".txt", text);
    write(wanted.Csv, ".csv", csv);
    if (settings.PerSheetGeoTiff()) {
        try {
            base::MemoryGuarded({}, [&] {
                const fs::path target = targetOf(".tif");
                inputs.Check(target);
                gis::WriteOptions options;
                options.Format = wanted.Cog ? gis::FileFormat::Cog : gis::FileFormat::GeoTiff;
                options.Crs = settings.Crs;
                options.Threads = 1;  // the inputs run in parallel instead
                options.Compression = settings.Codec;
                options.FlushDirectory = false;
                const gis::Outcome outcome =
                    reliefPerInput ? settings.ReliefSources->Write(input, worker, settings, base::Utf8OfPath(target))
                                   : worker.Gis->WriteGrid(grid, base::Utf8OfPath(target), options);
                TakeOutcome(result, outcome);
                if (outcome.Ok()) {
                    if (const auto written = StatOf(target)) result.Bytes += written->Size;
                    result.Written.emplace_back(base::Utf8OfPath(target.filename()), Sha256OfFile(target));
                }
            });
        } catch (const std::exception& e) {
            result.Errors.emplace_back(e.what());
        }
    }
    return result;
}

std::string MixedProducts(const std::vector<gis::MosaicSheet>& layouts, const std::string& target)
{
    // Each product named with the first of its sheets.
    std::vector<std::pair<dem::DemProduct, std::vector<std::size_t>>> products;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const dem::DemProduct product = layouts[i].Grid.Product;
        auto it = std::find_if(products.begin(), products.end(), [&](const auto& p) { return p.first == product; });
        if (it == products.end()) it = products.insert(products.end(), {product, {}});
        it->second.push_back(i);
    }
    if (products.size() < 2) return {};
    std::string named;
    for (const auto& [product, members] : products) {
        if (!named.empty()) named += ", ";
        named += std::string(dem::ProductName(product)) + " (" + layouts[members.front()].Path;
        if (members.size() > 1) named += " and " + std::to_string(members.size() - 1) + " more";
        named += ")";
    }
    return target + ": a mosaic takes sheets of one product; these are of " + std::to_string(products.size()) + ": " +
           named;
}

void TakeOutcome(ConvertResult& result, const gis::Outcome& outcome)
{
    if (outcome.Ok())
        result.Wrote = true;
    else
        result.Errors.push_back(outcome.Error);
    result.Warnings.insert(result.Warnings.end(), outcome.Warnings.begin(), outcome.Warnings.end());
    result.Transformation = outcome.Transformation;
    result.DatumWarnings = outcome.DatumWarnings;
}

void OrderBySurvey(std::vector<const Input*>& sheets, std::vector<gis::MosaicSheet>& layouts)
{
    // Where sheets overlap the later one wins: the one dem::Supersedes puts
    // last (the newer survey, then the later path), whatever the order of
    // the PATHs.
    std::vector<std::size_t> order(layouts.size());
    std::vector<Survey> surveys;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        order[i] = i;
        surveys.push_back(SurveyOf(*sheets[i]));
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return dem::Supersedes(KeyOf(surveys[b], *sheets[b]), KeyOf(surveys[a], *sheets[a]));
    });
    std::vector<gis::MosaicSheet> ordered;
    std::vector<const Input*> orderedSheets;
    for (const std::size_t i : order) {
        ordered.push_back(std::move(layouts[i]));
        orderedSheets.push_back(sheets[i]);
    }
    layouts = std::move(ordered);
    sheets = std::move(orderedSheets);
}

std::string MosaicRefusal(const std::vector<gis::MosaicSheet>& layouts, const Settings& settings,
                          const base::InputSet& inputs)
{
    try {
        inputs.Check(settings.Merge);
    } catch (const std::exception& e) {
        return e.what();
    }
    return MixedProducts(layouts, base::Utf8OfPath(settings.Merge));
}

ConvertResult WriteMosaicOf(gis::GisModule& gis, std::vector<const Input*> sheets,
                            std::vector<gis::MosaicSheet> layouts, const Settings& settings,
                            const base::InputSet& inputs, int threads, int partK, int partN)
{
    ConvertResult result;
    const std::string target = base::Utf8OfPath(settings.Merge);
    if (std::string refusal = MosaicRefusal(layouts, settings, inputs); !refusal.empty()) {
        result.Errors.push_back(std::move(refusal));
        return result;
    }
    OrderBySurvey(sheets, layouts);
    gis::WriteOptions options;
    options.Format = settings.Wanted.Cog ? gis::FileFormat::Cog : gis::FileFormat::GeoTiff;
    options.Crs = settings.Crs;
    options.Threads = threads;
    options.Compression = settings.Codec;
    options.PartK = partK;
    options.PartN = partN;
    options.PartRun = static_cast<std::uint64_t>(settings.Sea) + 1;  // what the sheets' heights are made with
    const dem::SeaHeights sea = settings.Sea;
    const gis::Outcome outcome =
        gis.WriteMosaic(layouts, [&](std::size_t i) { return GridOf(*sheets[i], sea); }, target, options);
    TakeOutcome(result, outcome);
    return result;
}

}  // namespace korvale::convert
