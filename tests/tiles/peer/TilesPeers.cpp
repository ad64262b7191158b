/*
 * Makes the tile sets and descriptions the container tests write, and reads back what was written,
 * from the disk or through a Node script that uses the pmtiles package. WriteTiles adds a set's
 * tiles in one of the orders from ArrivalOrders. A test that needs the script asks HaveNodePeer
 * first, then hands its arguments to NodePeer. PeerFacts and DumpedTiles pick lines out of the
 * answer by their first word. The functions keep no state between calls.
 */
#include "tilespeer/TilesPeers.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "base/Utf8Path.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace korvale::test {

namespace fs = std::filesystem;

// A valid description as long as the zooms are, which tests also take as the base for invalid
// ones. The texts hold quotes, a tab, a line break, markup and Japanese, so a container that
// escapes or encodes them wrongly is found out.
tiles::TileSetInfo JapanInfo(int minZoom, int maxZoom)
{
    tiles::TileSetInfo info;
    info.Name = "標高タイル test";
    info.Description = "heights \"quoted\", a tab\tand a line\nend";
    info.Attribution = "<a href=\"https://maps.gsi.go.jp/development/ichiran.html\">国土地理院</a>";
    info.Encoding = "terrarium";
    info.MinZoom = minZoom;
    info.MaxZoom = maxZoom;
    info.Bounds = {122.93, 20.42, 153.99, 45.56};
    info.CenterLongitude = 139.7671;
    info.CenterLatitude = 35.6812;
    // Follows minZoom, so the center stays within whatever zoom range the caller asks for.
    info.CenterZoom = minZoom;
    return info;
}

void WriteTiles(const fs::path& path, tiles::TileFormat format, const tiles::TileSetInfo& info, const TileSet& set,
                const std::vector<std::size_t>& order)
{
    // The numbers in order are positions in the set's own iteration order and must be below its
    // size. One that is left out leaves its tile out, and one that comes twice adds its tile
    // twice.
    std::vector<TileSet::const_iterator> byIndex;
    for (auto it = set.begin(); it != set.end(); ++it) byIndex.push_back(it);
    const auto sink = tiles::OpenTileSink(path, format, info);
    for (const std::size_t i : order) sink->Add(byIndex[i]->first, byIndex[i]->second);
    sink->Finish();
}

// The sequence of the three is relied on: tests take front() for the sorted order and back() for
// the shuffled one. The seed is fixed, so a build shuffles the same way in each run.
std::vector<std::vector<std::size_t>> ArrivalOrders(std::size_t count)
{
    std::vector<std::size_t> sorted(count);
    std::iota(sorted.begin(), sorted.end(), std::size_t{0});
    std::vector<std::size_t> reversed(sorted.rbegin(), sorted.rend());
    std::vector<std::size_t> shuffled = sorted;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20240611));
    return {sorted, reversed, shuffled};
}

namespace {

fs::path NodePeerDir() { return SourceDir() / "tests" / "node"; }

}  // namespace

bool HaveNodePeer()
{
    std::error_code ec;
    // With the error code, a path that cannot be looked at counts as not there instead of
    // throwing.
    const bool there = fs::is_directory(NodePeerDir() / "node_modules" / "pmtiles", ec);
    bool node = true;
    try {
        ProgramOnPath("node");
    } catch (const std::runtime_error&) {
        node = false;
    }
    if (there && node) return true;
    // CI has run scripts/deps.sh: there a missing peer is a failure.
    if (std::getenv("CI") != nullptr) ADD_FAILURE() << "node or the pmtiles package is missing; run scripts/deps.sh";
    // Under CI the test is already marked as failed here, even though the caller then skips.
    return false;
}

std::vector<std::string> NodePeer(const std::vector<std::string>& args)
{
    std::vector<std::string> all{(NodePeerDir() / "pmtiles_peer.mjs").string()};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult run = RunPeer("node", all, NodePeerDir());
    // Records a failure but does not stop: the lines printed so far are still returned, so callers
    // should check their number before indexing.
    EXPECT_EQ(run.Status, 0) << run.Err;
    return SplitLines(run.Out);
}

// Lines read "kind key value". With kind "metadata", the line "metadata name a b" gives "name" the
// value "a b", since the value runs to the end of the line. Lines of another kind or without a
// value are passed over, and the first of two equal keys stays.
std::map<std::string, std::string> PeerFacts(const std::vector<std::string>& lines, const std::string& kind)
{
    std::map<std::string, std::string> facts;
    const std::string prefix = kind + " ";
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::size_t space = line.find(' ', prefix.size());
        if (space == std::string::npos) continue;
        facts.emplace(line.substr(prefix.size(), space - prefix.size()), line.substr(space + 1));
    }
    return facts;
}

// Each character adds 6 bits, and count says how many are not yet written out. For "TWE=", T and W
// (19, 22) make 12 bits; the top 8 give 77, 'M', and 4 stay. E (4) makes 10, which gives 97, 'a'.
// The 2 bits left over at '=' are dropped.
std::string FromBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=') break;
        const std::size_t v = alphabet.find(c);
        if (v == std::string::npos) throw std::runtime_error("not base64");
        // Bits already written are not cleared. They move up and out of the unsigned value, and
        // the 0xFF mask below hides them.
        bits = (bits << 6) | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// Folders are listed as well as files. The iterator's order is unspecified, so the list is sorted
// to make two trees comparable.
std::vector<std::string> TreeEntries(const fs::path& root)
{
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        entries.push_back(base::Utf8OfPath(fs::relative(entry.path(), root)));
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::map<std::string, std::string> DumpedTiles(const std::vector<std::string>& lines)
{
    std::map<std::string, std::string> tiles;
    for (const std::string& line : lines) {
        if (line.rfind("tile ", 0) != 0) continue;
        std::istringstream in(line.substr(5));
        int z = 0, x = 0, y = 0;
        std::string base64;
        in >> z >> x >> y >> base64;
        // Keyed "z/x/y" as the tests write tiles. Unlike in PeerFacts, a later line for the same
        // tile replaces the earlier one.
        tiles[std::to_string(z) + "/" + std::to_string(x) + "/" + std::to_string(y)] = FromBase64(base64);
    }
    return tiles;
}

}  // namespace korvale::test
