// The search of a large tree (KORVALE_BENCH_TREE, default /usr): the
// catalogue's walk with the viewer's handlers (counters, and the head of
// every file whose name marks a sheet read for its entry), the same walk
// with a stat per entry as the search made before the listing's types were
// used, and find(1) walking the same tree as the measure of what the file
// system costs. All three see the tree warm after the first iteration.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/Error.h"
#include "base/Utf8Path.h"
#include "catalog/DirectoryWalk.h"

namespace {

namespace fs = std::filesystem;
using namespace korvale::catalog;

fs::path Tree()
{
    const char* tree = std::getenv("KORVALE_BENCH_TREE");
    return tree && *tree ? fs::path(tree) : fs::path("/usr");
}

struct Counts {
    long Directories = 0, Names = 0, Entries = 0;
};

void CatalogueWalk(benchmark::State& state)
{
    Counts counts;
    for (auto _ : state) {
        counts = {};
        WalkEvents events;
        events.DirectoryEntered = [&](const fs::path&) { ++counts.Directories; };
        events.NameMatched = [&](const fs::path& path, FileKind kind, FoundType type, const std::error_code&) {
            ++counts.Names;
            if (type != FoundType::RegularFile) return;
            try {
                benchmark::DoNotOptimize(ReadCatalogueFields(path, kind));
                ++counts.Entries;
            } catch (const korvale::base::Error&) {
            }
        };
        DirectoryWalk walk(Tree(), std::move(events));
        while (walk.Step(32)) {
        }
    }
    state.counters["directories"] = static_cast<double>(counts.Directories);
    state.counters["names"] = static_cast<double>(counts.Names);
    state.counters["entries"] = static_cast<double>(counts.Entries);
}

// The walk as the search made it before: a stat of every entry for its
// type while listing, and of every matching name before its entry.
void StatPerEntry(const fs::path& dir, Counts& counts)
{
    struct Entry {
        fs::path Path;
        bool IsDirectory;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        const auto status = it->symlink_status(typeError);
        entries.push_back({it->path(), !typeError && fs::is_directory(status)});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return NameBefore(korvale::base::Utf8OfPath(a.Path.filename()), korvale::base::Utf8OfPath(b.Path.filename()));
    });
    for (const Entry& entry : entries) {
        if (entry.IsDirectory) {
            ++counts.Directories;
            StatPerEntry(entry.Path, counts);
        }
        const FileKind kind = KindOfName(korvale::base::Utf8OfPath(entry.Path.filename()));
        if (kind == FileKind::None) continue;
        ++counts.Names;
        std::error_code statError;
        if (!fs::is_regular_file(fs::status(entry.Path, statError))) continue;
        try {
            benchmark::DoNotOptimize(ReadCatalogueFields(entry.Path, kind));
            ++counts.Entries;
        } catch (const korvale::base::Error&) {
        }
    }
}

void WalkWithAStatPerEntry(benchmark::State& state)
{
    Counts counts;
    for (auto _ : state) {
        counts = {};
        StatPerEntry(Tree(), counts);
    }
    state.counters["directories"] = static_cast<double>(counts.Directories);
    state.counters["names"] = static_cast<double>(counts.Names);
    state.counters["entries"] = static_cast<double>(counts.Entries);
}

void Find(benchmark::State& state)
{
    const std::string command = "find '" + Tree().string() + "' >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
}

}  // namespace

BENCHMARK(CatalogueWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
BENCHMARK(WalkWithAStatPerEntry)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);
BENCHMARK(Find)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Repetitions(5);

BENCHMARK_MAIN();
