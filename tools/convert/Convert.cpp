#include "tools/convert/Convert.h"

#include <exception>
#include <new>
#include <string_view>
#include <system_error>

#include "catalog/DirectoryWalk.h"
#include "dem/Utf8Path.h"
#include "mesh/Export.h"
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

void SearchDirectory(const fs::path& dir, std::vector<FoundPath>& found)
{
    using catalog::FoundType;
    catalog::WalkEvents events;
    events.DirectoryFailed = [&found](const fs::path& path, const std::error_code& ec) {
        found.push_back({path, Reason(MessageId::CannotListDirectory, ec)});
    };
    events.NameMatched = [&found](const fs::path& path, catalog::FileKind, FoundType type,
                                  const std::error_code& ec) {
        switch (type) {
        case FoundType::RegularFile: found.push_back({path, {}}); break;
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

}  // namespace

std::vector<FoundPath> FindMeshFiles(const fs::path& path)
{
    std::vector<FoundPath> found;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status))
        SearchDirectory(path, found);
    else
        found.push_back({path, WhyNotAFile(path, status, ec)});
    return found;
}

ConvertResult ConvertFile(korvale::mesh::MeshStore& store, const fs::path& file, const fs::path& outputDir,
                          Outputs outputs, const korvale::mesh::InputSet& inputs)
{
    using namespace korvale::mesh;
    const std::string filePath = dem::Utf8OfPath(file);
    const std::string outOfMemory = MessageText(MessageId::OutOfMemory, Language::English);
    ConvertResult result;
    // Both exports are formed before anything is written, so a file that
    // does not convert leaves the output directory as it was.
    std::string text, csv;
    try {
        MeshLoad load(store, 0, filePath);
        load.Start();
        while (load.ConvertNextRow()) {
        }
        const BlockView block = ViewOfSlot(store, 0);
        if (outputs.Text) text = TextExportBytes(load.InfoLines(), block);
        if (outputs.Csv) csv = CsvExportBytes(block);
    } catch (const MeshError& e) {
        // The message names the input file already.
        result.Errors.push_back(e.Path() == filePath ? e.Reason() : e.what());
        return result;
    } catch (const std::bad_alloc&) {
        result.Errors.push_back(outOfMemory);
        return result;
    } catch (const std::exception& e) {
        result.Errors.emplace_back(e.what());
        return result;
    }

    // Each output replaces its file whole or leaves it as it was; one that
    // fails takes nothing back from the other.
    const std::string name = dem::Utf8OfPath(file.filename());
    auto write = [&](bool wanted, std::string_view extension, const std::string& bytes) {
        if (!wanted) return;
        try {
            const fs::path target = outputDir / dem::PathOfUtf8(OutputName(name, extension));
            inputs.Check(target);
            WriteFileAtomically(target, bytes);
            result.Wrote = true;
        } catch (const std::bad_alloc&) {
            result.Errors.push_back(outOfMemory);
        } catch (const std::exception& e) {
            result.Errors.emplace_back(e.what());  // names the output file
        }
    };
    write(outputs.Text, ".txt", text);
    write(outputs.Csv, ".csv", csv);
    return result;
}

}  // namespace korvale::convert
