#include "tools/convert/Convert.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>

#include "catalog/Catalog.h"
#include "catalog/DirectoryWalk.h"
#include "dem/Utf8Path.h"
#include "mesh/GridLoad.h"
#include "mesh/InputFile.h"
#include "mesh/MeshLoader.h"

namespace korvale::convert {
namespace fs = std::filesystem;
using korvale::mesh::MessageId;

namespace {

std::string Reason(MessageId id, const std::error_code& ec = {})
{
    return mesh::ReasonText(id, mesh::Language::English, {}, ec ? ec.default_error_condition().value() : 0);
}

// Why a path named on the command line that is no directory cannot be
// converted; empty for a regular file (links followed). Opening anything else
// could block or never end.
std::string WhyNotAFile(const fs::path& path, const fs::file_status& target, const std::error_code& ec)
{
    if (fs::is_regular_file(target)) return {};
    if (fs::exists(target)) return Reason(MessageId::NotARegularFile);
    std::error_code linkEc;
    if (fs::is_symlink(fs::symlink_status(path, linkEc))) return Reason(MessageId::BrokenLink);
    if (target.type() == fs::file_type::not_found) return Reason(MessageId::NoSuchFile);
    return Reason(MessageId::CannotExamine, ec);
}

InputKind KindOf(catalog::FileKind kind)
{
    return kind == catalog::FileKind::MeshSheet ? InputKind::MeshSheet : InputKind::Dem;
}

// A file named on the command line: the kind its name marks, else what its
// first bytes show (a zip archive, a TIFF in either byte order, classic or
// BigTIFF, or XML: markup after an optional BOM and blanks; a mesh sheet
// begins with its block code).
InputKind KindOfNamedFile(const fs::path& path)
{
    const catalog::FileKind byName = catalog::KindOfName(dem::Utf8OfPath(path.filename()));
    if (byName != catalog::FileKind::None) return KindOf(byName);
    std::string head;
    try {
        head = mesh::ReadFileHead(path, 64);
    } catch (const std::exception&) {
        return InputKind::MeshSheet;  // the sheet's reader says why
    }
    if (head.rfind("PK\x03\x04", 0) == 0) return InputKind::Dem;
    for (const std::string_view tiff : {std::string_view("II*\0", 4), std::string_view("MM\0*", 4),
                                        std::string_view("II+\0", 4), std::string_view("MM\0+", 4)})
        if (std::string_view(head).substr(0, 4) == tiff) return InputKind::GeoTiff;
    std::string_view text = head;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
    const auto first = text.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && text[first] == '<' ? InputKind::Dem : InputKind::MeshSheet;
}

void SearchDirectory(const fs::path& dir, std::vector<FoundPath>& found)
{
    using catalog::FoundType;
    catalog::WalkEvents events;
    events.DirectoryFailed = [&found](const fs::path& path, const std::error_code& ec) {
        found.push_back({path, Reason(MessageId::CannotListDirectory, ec)});
    };
    events.NameMatched = [&found](const fs::path& path, catalog::FileKind kind, FoundType type,
                                  const std::error_code& ec) {
        switch (type) {
        case FoundType::RegularFile: found.push_back({path, {}, KindOf(kind)}); break;
        case FoundType::Directory: break;  // searched where it stands, or a link not followed
        case FoundType::Other: found.push_back({path, Reason(MessageId::NotARegularFile)}); break;
        case FoundType::BrokenLink: found.push_back({path, Reason(MessageId::BrokenLink)}); break;
        case FoundType::Unknown: found.push_back({path, Reason(MessageId::CannotExamine, ec)}); break;
        }
    };
    catalog::DirectoryWalk walk(dir, std::move(events));
    while (walk.Step(1 << 16)) {
    }
}

// The reason of an error whose text names the input first ("PATH: reason").
std::string ReasonOf(const std::string& inputPath, const std::string& what)
{
    const std::string prefix = inputPath + ": ";
    return what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
}

std::string FileNameOf(const dem::DemTileInfo& tile)
{
    if (tile.Path.Entries.empty()) return dem::Utf8OfPath(tile.Path.File.filename());
    const std::string& entry = tile.Path.Entries.back();
    const auto slash = entry.rfind('/');
    return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

// The lattice and size of an input, without its heights.
dem::DemGrid LayoutOf(const Input& input, mesh::SeaHeights sea)
{
    if (input.Kind == InputKind::MeshSheet)
        return mesh::ReadMeshSheet(dem::Utf8OfPath(input.File), {sea, false}).Grid;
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

}  // namespace

std::vector<FoundPath> FindInputs(const fs::path& path)
{
    std::vector<FoundPath> found;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        SearchDirectory(path, found);
    } else {
        std::string error = WhyNotAFile(path, status, ec);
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
        input.Path = dem::Utf8OfPath(item.Path);
        input.Kind = item.Kind;
        input.File = item.Path;
        input.Name = dem::Utf8OfPath(item.Path.filename());
        input.Error = item.Error;
        if (item.Kind != InputKind::Dem || !item.Error.empty()) {
            inputs.push_back(std::move(input));
            continue;
        }
        auto archive = std::make_shared<const dem::DemArchive>(item.Path);
        dem::DemListing listing;
        try {
            listing = archive->List();
        } catch (const std::bad_alloc&) {
            input.Error = mesh::MessageText(MessageId::OutOfMemory, mesh::Language::English);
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
            return e.ErrorKind() == dem::DemError::Kind::Invalid;
        });
        if (listing.Tiles.empty() && !anyBroken && !listing.Skipped.empty()) {
            // Nothing in the file is a DEM: one line for it, the archive's own when it has one.
            const auto own = std::find_if(listing.Skipped.begin(), listing.Skipped.end(),
                                          [&](const auto& e) { return e.Name() == input.Path; });
            const dem::DemError& said = own != listing.Skipped.end() ? *own : listing.Skipped.front();
            input.Path = said.Name();
            (item.Named ? input.Error : input.Skipped) = ReasonOf(input.Path, said.what());
            inputs.push_back(std::move(input));
            continue;
        }
        for (const dem::DemError& skipped : listing.Skipped) {
            if (skipped.ErrorKind() == dem::DemError::Kind::NotDem && skipped.Name() == input.Path) continue;
            Input s = input;
            s.Path = skipped.Name();
            (skipped.ErrorKind() == dem::DemError::Kind::Invalid ? s.Error : s.Skipped) =
                ReasonOf(s.Path, skipped.what());
            inputs.push_back(std::move(s));
        }
    }
    return inputs;
}

namespace {

// A tile's sea as asked: only sea that has no height becomes 0 m, sea
// bottoms keep theirs; nodata and keep leave the tile as it reads (its sea
// without a height is written -9999, which is NoData).
dem::DemGrid WithSea(dem::DemGrid grid, mesh::SeaHeights sea)
{
    mesh::SetTileSea(grid, sea);  // as the viewer's GeoTIFF of a tile
    return grid;
}

}  // namespace

dem::DemGrid GridOf(const Input& input, mesh::SeaHeights sea, Worker* worker)
{
    if (input.Kind == InputKind::MeshSheet) return mesh::ReadMeshSheet(dem::Utf8OfPath(input.File), {sea}).Grid;
    if (worker == nullptr) return WithSea(input.Archive->Read(input.Tile.Path), sea);
    // The tiles of one archive come one after another.
    if (!worker->Tiles || &worker->Tiles->Archive() != input.Archive.get())
        worker->Tiles = std::make_unique<dem::DemTileReader>(*input.Archive);
    return WithSea(worker->Tiles->Read(input.Tile.Path), sea);
}

ConvertResult ConvertInput(Worker& worker, const Input& input, const Settings& settings,
                           const mesh::InputSet& inputs, const std::function<void()>& beforeWriting)
{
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
    if (input.Kind == InputKind::GeoTiff) {
        if (wanted.Text || wanted.Csv || settings.NeedsGis())
            result.Errors.push_back("a GeoTIFF is read for --tiles only");
        return result;
    }
    const std::string outOfMemory = MessageText(MessageId::OutOfMemory, Language::English);
    // Every output is formed before anything is written, so an input that
    // does not convert leaves the output directory as it was.
    std::string_view text, csv;
    dem::DemGrid grid;
    try {
        bool haveGrid = false;
        // The whole block converted into the worker's store, then its exports.
        const auto exportBlock = [&](BlockLoad& load) {
            load.Start();
            while (load.ConvertNextRow()) {
            }
            const BlockView block = ViewOfSlot(*worker.Store, 0);
            if (wanted.Text) text = worker.Text.TextExport(load.InfoLines(), block);
            if (wanted.Csv) csv = worker.Csv.CsvExport(block);
        };
        if ((wanted.Text || wanted.Csv) && input.Kind == InputKind::MeshSheet) {
            MeshLoad load(*worker.Store, 0, input.Path);
            exportBlock(load);
            if (std::string notice = RowsLeftOutText(load.Rows(), Language::English); !notice.empty())
                result.Warnings.push_back(input.Path + ": " + notice);
        } else if (wanted.Text || wanted.Csv) {
            GridLoad load(*worker.Store, 0, input.Tile.Path);
            exportBlock(load);
            // The tile read once serves its GeoTIFF too.
            if (settings.PerSheetGeoTiff()) {
                grid = WithSea(load.Grid(), settings.Sea);
                haveGrid = true;
            }
        }
        if (settings.PerSheetGeoTiff() && !haveGrid) grid = GridOf(input, settings.Sea, &worker);
        if (!settings.Merge.empty())
            result.Layout = std::make_unique<gis::MosaicSheet>(gis::MosaicSheet{input.Path, LayoutOf(input, settings.Sea)});
    } catch (const std::bad_alloc&) {
        result.Errors.push_back(outOfMemory);
    } catch (const std::exception& e) {
        result.Errors.push_back(ReasonOf(input.Path, e.what()));
    }
    if (!result.Errors.empty()) {
        result.Warnings.clear();
        result.Layout.reset();
        return result;
    }
    if (beforeWriting) beforeWriting();

    // Each output replaces its file whole or leaves it as it was; one that
    // fails takes nothing back from the others.
    auto targetOf = [&](std::string_view extension) {
        return settings.OutputDir / dem::PathOfUtf8(OutputName(input.Name, extension));
    };
    auto write = [&](bool asked, std::string_view extension, std::string_view bytes) {
        if (!asked) return;
        try {
            const fs::path target = targetOf(extension);
            inputs.Check(target);
            WriteFileAtomically(target, bytes);
            result.Wrote = true;
        } catch (const std::bad_alloc&) {
            result.Errors.push_back(outOfMemory);
        } catch (const std::exception& e) {
            result.Errors.emplace_back(e.what());  // names the output file
        }
    };
    write(wanted.Text, ".txt", text);
    write(wanted.Csv, ".csv", csv);
    if (settings.PerSheetGeoTiff()) {
        try {
            const fs::path target = targetOf(".tif");
            inputs.Check(target);
            gis::WriteOptions options;
            options.Format = wanted.Cog ? gis::FileFormat::Cog : gis::FileFormat::GeoTiff;
            options.Crs = settings.Crs;
            options.Threads = 1;  // the inputs run in parallel instead
            const gis::Outcome outcome = worker.Gis->WriteGrid(grid, dem::Utf8OfPath(target), options);
            if (outcome.Ok())
                result.Wrote = true;
            else
                result.Errors.push_back(outcome.Error);
            result.Warnings.insert(result.Warnings.end(), outcome.Warnings.begin(), outcome.Warnings.end());
            result.Transformation = outcome.Transformation;
            result.DatumWarnings = outcome.DatumWarnings;
        } catch (const std::bad_alloc&) {
            result.Errors.push_back(outOfMemory);
        } catch (const std::exception& e) {
            result.Errors.emplace_back(e.what());
        }
    }
    return result;
}

ConvertResult WriteMosaicOf(gis::GisModule& gis, const std::vector<const Input*>& sheets,
                            std::vector<gis::MosaicSheet> layouts, const Settings& settings,
                            const mesh::InputSet& inputs, int threads)
{
    ConvertResult result;
    const std::string target = dem::Utf8OfPath(settings.Merge);
    try {
        inputs.Check(settings.Merge);
    } catch (const std::exception& e) {
        result.Errors.emplace_back(e.what());
        return result;
    }
    // One product per mosaic: each named with the first of its sheets.
    std::vector<std::pair<dem::DemProduct, std::vector<std::size_t>>> products;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        const dem::DemProduct product = layouts[i].Grid.Product;
        auto it = std::find_if(products.begin(), products.end(), [&](const auto& p) { return p.first == product; });
        if (it == products.end()) it = products.insert(products.end(), {product, {}});
        it->second.push_back(i);
    }
    if (products.size() > 1) {
        std::string named;
        for (const auto& [product, members] : products) {
            if (!named.empty()) named += ", ";
            named += std::string(dem::ProductName(product)) + " (" + layouts[members.front()].Path;
            if (members.size() > 1) named += " and " + std::to_string(members.size() - 1) + " more";
            named += ")";
        }
        result.Errors.push_back(target + ": a mosaic takes sheets of one product; these are of " +
                                std::to_string(products.size()) + ": " + named);
        return result;
    }
    gis::WriteOptions options;
    options.Format = settings.Wanted.Cog ? gis::FileFormat::Cog : gis::FileFormat::GeoTiff;
    options.Crs = settings.Crs;
    options.Threads = threads;
    const mesh::SeaHeights sea = settings.Sea;
    const gis::Outcome outcome =
        gis.WriteMosaic(layouts, [&](std::size_t i) { return GridOf(*sheets[i], sea); }, target, options);
    if (outcome.Ok())
        result.Wrote = true;
    else
        result.Errors.push_back(outcome.Error);
    result.Warnings = outcome.Warnings;
    result.Transformation = outcome.Transformation;
    result.DatumWarnings = outcome.DatumWarnings;
    return result;
}

}  // namespace korvale::convert
