#include "tools/convert/Convert.h"

#include <algorithm>
#include <exception>
#include <new>
#include <system_error>

#include "mesh/Export.h"
#include "mesh/MeshLoader.h"

namespace korvale::convert {
namespace fs = std::filesystem;
namespace {

bool NameHasMem(const fs::path& name)
{
    std::string lower = name.string();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower.find(".mem") != std::string::npos;
}

std::string Because(const std::string& what, const std::error_code& ec) { return what + " (" + ec.message() + ")"; }

// A found name: a regular file (links followed) is a mesh file; a directory or
// a link to one is not; anything else cannot be converted.
void AddIfMeshFile(const fs::path& path, std::vector<FoundPath>& found)
{
    std::error_code ec;
    const fs::file_status target = fs::status(path, ec);
    if (fs::is_regular_file(target)) {
        found.push_back({path, {}});
    } else if (fs::is_directory(target)) {
        return;
    } else if (!fs::exists(target)) {
        found.push_back({path, fs::is_symlink(fs::symlink_status(path, ec)) ? "broken symbolic link"
                                                                            : Because("cannot be read", ec)});
    } else {
        found.push_back({path, "not a regular file"});
    }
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
        if (NameHasMem(name)) AddIfMeshFile(entry, found);
    }
}

}  // namespace

std::vector<FoundPath> FindMeshFiles(const fs::path& path)
{
    std::vector<FoundPath> found;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        SearchDirectory(path, found);
    } else if (fs::exists(status)) {
        found.push_back({path, {}});
    } else {
        found.push_back({path, status.type() == fs::file_type::not_found ? std::string("no such file or directory")
                                                                         : Because("cannot be read", ec)});
    }
    return found;
}

std::string ConvertFile(korvale::mesh::MeshStore& store, const fs::path& file, const fs::path& outputDir,
                        Outputs outputs)
{
    using namespace korvale::mesh;
    try {
        MeshLoad load(store, 0, file.string());
        load.Start();
        while (load.ConvertNextRow()) {
        }
        const std::string name = file.filename().string();
        const MeshPoint* points = store.Points[0].get();
        const int pointCount = store.PointCounts[0];
        fs::path written;
        try {
            if (outputs.Text) {
                const fs::path target = outputDir / OutputName(name, ".txt");
                WriteTextExport(target, load.InfoLines(), points, pointCount, load.RowCount());
                written = target;
            }
            if (outputs.Csv) WriteCsvExport(outputDir / OutputName(name, ".csv"), points, pointCount);
        } catch (...) {
            // Both exports or neither: take back the text file when the CSV failed.
            std::error_code ec;
            if (!written.empty()) fs::remove(written, ec);
            throw;
        }
        return {};
    } catch (const MeshError& e) {
        // A write error names the output file; a read error names the input, shown already.
        return e.Path() == file.string() ? e.Reason() : e.what();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace korvale::convert
