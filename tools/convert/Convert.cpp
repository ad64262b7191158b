#include "tools/convert/Convert.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <system_error>

#include "mesh/Export.h"
#include "mesh/MeshLoader.h"
#include "mesh/MeshPath.h"

namespace korvale::convert {
namespace fs = std::filesystem;
namespace {

fs::path PathFromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

bool NameHasMem(const fs::path& name)
{
    std::string lower = mesh::MeshPathOf(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower.find(".mem") != std::string::npos;
}

std::string Because(const std::string& what, const std::error_code& ec) { return what + " (" + ec.message() + ")"; }

// Why a path that is no directory cannot be converted; empty for a regular
// file (links followed). Opening anything else could block or never end.
std::string WhyNotAFile(const fs::path& path, const fs::file_status& target, const std::error_code& ec)
{
    if (fs::is_regular_file(target)) return {};
    if (fs::exists(target)) return "not a regular file";
    std::error_code linkEc;
    if (fs::is_symlink(fs::symlink_status(path, linkEc))) return "broken symbolic link";
    if (target.type() == fs::file_type::not_found) return "no such file or directory";
    return Because("cannot be read", ec);
}

void SearchDirectory(const fs::path& dir, std::vector<FoundPath>& found)
{
    std::error_code ec;
    std::vector<fs::path> names;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) names.push_back(it->path().filename());
    if (ec) {
        found.push_back({dir, Because("cannot list the directory", ec)});
        return;
    }
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        const fs::path entry = dir / name;
        if (fs::is_directory(fs::symlink_status(entry, ec))) SearchDirectory(entry, found);
        if (!NameHasMem(name)) continue;
        const fs::file_status target = fs::status(entry, ec);
        // A directory, or a link to one, is no file and not followed.
        if (!fs::is_directory(target)) found.push_back({entry, WhyNotAFile(entry, target, ec)});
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

fs::path FileKey(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return path.lexically_normal();
    const bool link = fs::is_symlink(fs::symlink_status(path, ec)) && absolute.has_filename();
    const fs::path key = link ? fs::weakly_canonical(absolute.parent_path(), ec) / absolute.filename()
                              : fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : key;
}

ConvertResult ConvertFile(korvale::mesh::MeshStore& store, const fs::path& file, const fs::path& outputDir,
                          Outputs outputs)
{
    using namespace korvale::mesh;
    const std::string filePath = mesh::MeshPathOf(file);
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
        result.Errors.emplace_back("out of memory");
        return result;
    } catch (const std::exception& e) {
        result.Errors.emplace_back(e.what());
        return result;
    }

    // Each output replaces its file whole or leaves it as it was; one that
    // fails takes nothing back from the other.
    const std::string name = mesh::MeshPathOf(file.filename());
    auto write = [&](bool wanted, std::string_view extension, const std::string& bytes) {
        if (!wanted) return;
        try {
            WriteFileAtomically(outputDir / PathFromUtf8(OutputName(name, extension)), bytes);
            result.Wrote = true;
        } catch (const std::bad_alloc&) {
            result.Errors.emplace_back("out of memory");
        } catch (const std::exception& e) {
            result.Errors.emplace_back(e.what());  // names the output file
        }
    };
    write(outputs.Text, ".txt", text);
    write(outputs.Csv, ".csv", csv);
    return result;
}

}  // namespace korvale::convert
