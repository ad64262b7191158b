// korvale-convert: the viewer's two exports for many mesh files at once.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define KORVALE_ISATTY _isatty
#else
#include <unistd.h>
#define KORVALE_ISATTY isatty
#endif

#include "dem/Utf8Path.h"
#include "geo/GeoConv.h"
#include "mesh/Export.h"
#include "mesh/MeshPath.h"
#include "mesh/MeshStore.h"
#include "tools/convert/Convert.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* Usage =
    "Usage: korvale-convert [--txt] [--csv] [--output-dir DIR] PATH...\n"
    "\n"
    "Converts elevation mesh files (.mem) into the viewer's two exports: NAME.txt,\n"
    "the listing (Shift-JIS, CR LF), and NAME.csv, one line per grid point. NAME is\n"
    "the file's name in lower case without its last extension (A.MEM gives a.txt).\n"
    "Each PATH is a mesh file, or a directory searched below for every name that\n"
    "contains \".mem\" (case ignored, hidden files included, links to directories not\n"
    "followed). Each file is converted once, however often it is named; a later\n"
    "file with the same NAME replaces the earlier one's output.\n"
    "\n"
    "  --txt             write NAME.txt\n"
    "  --csv             write NAME.csv (neither flag: both)\n"
    "  --output-dir DIR  where to write (default: the current directory; created\n"
    "                    when missing)\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "A file that cannot be converted is named on stderr with the reason and gets no\n"
    "output; the others are still converted. An output that cannot be written is\n"
    "reported likewise; what stood under its name stays. No output replaces a file\n"
    "that the run reads. Exit status: 0 when every file converted and was written,\n"
    "1 when one was not, 2 for a usage error.\n";

constexpr std::size_t ProgressThreshold = 20;

int UsageError(const std::string& message)
{
    std::fprintf(stderr, "korvale-convert: %s\nTry 'korvale-convert --help'.\n", message.c_str());
    return 2;
}

// A "converted n of m" line kept at the bottom of a terminal while many files convert.
class Progress {
public:
    Progress(std::size_t total) : m_total(total), m_shown(total > ProgressThreshold && KORVALE_ISATTY(2)) {}
    // The counts only grow, so each line covers the one before; no terminal
    // escapes, which not every console understands.
    void Update(std::size_t done)
    {
        if (m_shown) m_width = std::fprintf(stderr, "\rkorvale-convert: %zu of %zu files", done, m_total) - 1;
    }
    void Clear()
    {
        if (m_shown && m_width > 0) std::fprintf(stderr, "\r%*s\r", m_width, "");
        m_width = 0;
    }

private:
    std::size_t m_total;
    bool m_shown;
    int m_width = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    korvale::mesh::ReportFileSizeLimitAsError();
    korvale::convert::Outputs outputs{false, false};
    fs::path outputDir = ".";
    std::vector<std::string> paths;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-' || arg == "-") {
            paths.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("korvale-convert " KORVALE_VERSION);
            return 0;
        } else if (arg == "--txt") {
            outputs.Text = true;
        } else if (arg == "--csv") {
            outputs.Csv = true;
        } else if (arg == "--output-dir" || arg.rfind("--output-dir=", 0) == 0) {
            std::string_view dir;
            if (arg == "--output-dir") {
                if (i + 1 >= argc) return UsageError("option '--output-dir' needs a directory");
                dir = argv[++i];
            } else {
                dir = arg.substr(std::string_view("--output-dir=").size());
            }
            if (dir.empty()) return UsageError("option '--output-dir' needs a directory");
            outputDir = fs::path(dir);
        } else {
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    if (paths.empty()) return UsageError("no mesh file or directory given");
    if (!outputs.Text && !outputs.Csv) outputs = {true, true};

    std::error_code ec;
    fs::create_directories(outputDir, ec);
    if (!fs::is_directory(outputDir)) {
        std::fprintf(stderr, "korvale-convert: %s: cannot use as the output directory%s%s\n",
                     korvale::dem::Utf8OfPath(outputDir).c_str(), ec ? ": " : "", ec ? ec.message().c_str() : "");
        return 1;
    }

    std::vector<korvale::convert::FoundPath> found;
    std::set<fs::path> seen;
    for (const std::string& path : paths) {
        for (auto& item : korvale::convert::FindMeshFiles(path)) {
            // A file named twice, or inside a directory also named, is converted once.
            if (seen.insert(korvale::mesh::FileKey(item.Path)).second) found.push_back(std::move(item));
        }
    }
    // No output replaces a file that the run reads, before or after it.
    korvale::mesh::InputSet inputs;
    for (const auto& item : found)
        if (item.Error.empty()) inputs.Add(item.Path);

    korvale::geo::InitZoneTable();
    auto store = std::make_unique<korvale::mesh::MeshStore>();
    Progress progress(found.size());
    std::map<std::string, std::string> writtenFor;  // output NAME -> the file it came from
    bool allConverted = true;
    std::size_t done = 0;
    for (const auto& item : found) {
        const std::string path = korvale::dem::Utf8OfPath(item.Path);
        korvale::convert::ConvertResult result;
        if (item.Error.empty())
            result = korvale::convert::ConvertFile(*store, item.Path, outputDir, outputs, inputs);
        else
            result.Errors.push_back(item.Error);
        for (const std::string& reason : result.Errors) {
            progress.Clear();
            std::fprintf(stderr, "korvale-convert: %s: %s\n", path.c_str(), reason.c_str());
            allConverted = false;
        }
        if (result.Wrote) {
            const std::string name =
                korvale::mesh::OutputName(korvale::dem::Utf8OfPath(item.Path.filename()), "");
            auto [it, fresh] = writtenFor.emplace(name, path);
            if (!fresh) {
                progress.Clear();
                std::fprintf(stderr, "korvale-convert: warning: %s: its output replaced that of %s\n",
                             path.c_str(), it->second.c_str());
                it->second = path;
            }
        }
        progress.Update(++done);
    }
    progress.Clear();
    return allConverted ? 0 : 1;
}
