// Tile sets whose tiles come from several threads at once, as a run's
// workers hand them in: the same bytes as the set added by one thread.
#include <barrier>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "tiles/TileSink.h"
#include "tilespeer/TilesPeers.h"

namespace {

using namespace korvale::test;
using namespace korvale::tiles;

// What a set left on disk: a folder's entries with its files' bytes, or the
// archive's bytes.
std::vector<std::string> SetOnDisk(const std::filesystem::path& path)
{
    if (!std::filesystem::is_directory(path)) return {ReadFileBytes(path)};
    std::vector<std::string> entries = TreeEntries(path);
    for (std::string& entry : entries) {
        const std::filesystem::path file = path / entry;
        if (std::filesystem::is_regular_file(file)) entry.append(" ").append(ReadFileBytes(file));
    }
    return entries;
}

TEST(SeveralThreads, TheSetIsTheOneThreadsSet)
{
    // Zooms 5 and 6 whole: many folders of columns made while tiles come.
    TileSet set;
    for (int zoom = 5; zoom <= 6; ++zoom)
        for (int x = 0; x < (1 << zoom); x += 3)
            for (int y = 0; y < (1 << zoom); y += 5)
                set[{zoom, x, y}] = std::string(static_cast<std::size_t>(1 + (x * 7 + y) % 300), static_cast<char>('a' + x % 26));
    const std::vector<TileId> keys = [&] {
        std::vector<TileId> k;
        for (const auto& [key, bytes] : set) k.push_back(key);
        return k;
    }();
    constexpr int Threads = 8;
    for (const char* name : {"tiles", "set.pmtiles", "set.mbtiles"}) {
        SCOPED_TRACE(name);
        const TempDir one, several;
        std::unique_ptr<TileSink> alone = OpenTileSink(one / name, TileFormat::Png, JapanInfo(5, 6));
        for (const TileId& key : keys) alone->Add(key, set.at(key));
        alone->Finish();

        std::unique_ptr<TileSink> sink = OpenTileSink(several / name, TileFormat::Png, JapanInfo(5, 6));
        std::barrier start(Threads);
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                // From the far end: each thread its share, the shares interleaved.
                for (std::size_t i = keys.size() - 1 - static_cast<std::size_t>(t); i < keys.size(); i -= Threads)
                    sink->Add(keys[i], set.at(keys[i]));
            });
        for (std::thread& thread : threads) thread.join();
        sink->Finish();
        EXPECT_EQ(SetOnDisk(several / name), SetOnDisk(one / name));
    }
}

}  // namespace
