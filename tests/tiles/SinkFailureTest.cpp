// What every container does when it cannot finish: a directory it may not
// write, a write that fails part way (a file size limit, which binds root
// too, stands for a full disk), a tile given twice, no tile at all, a set
// given up without Finish. Nothing of the set is left behind and what
// stood under its name stays.
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/Error.h"
#include "support/OrdinaryFileAccess.h"
#include "support/TestSupport.h"
#include "tiles/TileSink.h"
#include "tilespeer/TilesPeers.h"

namespace {

using namespace korvale::test;
using namespace korvale::tiles;
using korvale::base::Error;

// Each test runs once per name. The path is the one argument that differs between the runs, so the
// name settles which container is opened. The helpers and the permission test branch on "tiles" as
// the folder case, so a renamed folder has to change there too.
const char* const Outputs[] = {"set.pmtiles", "set.mbtiles", "tiles"};

// What stood there before: a file of the name, or a folder with a tile and
// a file of its own.
void PutOldOutput(const TempDir& dir, const std::string& name)
{
    // The old tile 2/0/0 is not in Tiles(), but the folder 2 is shared with the new tile 2/1/1. A
    // column folder left by a failed write therefore shows up beside the old one.
    if (name == "tiles") {
        std::filesystem::create_directories(dir / name / "2" / "0");
        WriteFileBytes(dir / name / "2" / "0" / "0.png", "old tile");
        WriteFileBytes(dir / name / "README", "old");
    } else {
        WriteFileBytes(dir / name, "old");
    }
}

// Call this after the sink is gone, since scratch files may stand until then. It also needs a
// directory that held nothing but the old output, hence the fresh TempDir in each round of the
// loops.
void ExpectOldOutput(const TempDir& dir, const std::string& name)
{
    if (name == "tiles") {
        // TreeEntries sorts by bytes and lists folders too, so digits come before "README" and
        // even an empty folder left behind breaks the match.
        EXPECT_EQ(TreeEntries(dir / name), (std::vector<std::string>{"2", "2/0", "2/0/0.png", "README"}));
        EXPECT_EQ(ReadFileBytes(dir / name / "README"), "old");
    } else {
        EXPECT_EQ(ReadFileBytes(dir / name), "old");
    }
    EXPECT_EQ(NamesIn(dir.Path()), std::set<std::string>{name}) << "a scratch file stayed";
}

// 64 tiles of 4000 bytes at zoom 3, 256000 bytes together, and one of 204800 at zoom 2. Under the
// 65536 byte limit of AWriteFailingPartWayLeavesNothing the small tiles would each fit in a file
// of their own, so the folder needs the big one to fail.
TileSet Tiles()
{
    TileSet set;
    for (int x = 0; x < 8; ++x) {
        for (int y = 0; y < 8; ++y) set[{3, x, y}] = std::string(4000, static_cast<char>('a' + x + y));
    }
    set[{2, 1, 1}] = std::string(200 * 1024, 'z');  // past the size limit on its own
    return set;
}

// Writes Tiles() to dir/name; what() of the korvale::base::Error that stopped it, or
// "" when the set was written.
std::string WriteTilesTold(const TempDir& dir, const std::string& name)
{
    // An exception of another type passes through and fails the test. The sink lives inside the
    // try block, so it is destroyed before the message is returned, while the caller's access
    // guard or size limit still holds.
    try {
        const auto sink = OpenTileSink(dir / name, TileFormat::Png, JapanInfo(0, 3));
        for (const auto& [key, bytes] : Tiles()) sink->Add(key, bytes);
        sink->Finish();
    } catch (const korvale::base::Error& error) {
        return error.what();
    }
    return "";
}

TEST(SinkFailure, ASetGivenUpLeavesNothing)
{
    for (const std::string name : Outputs) {
        SCOPED_TRACE(name);
        const TempDir dir;
        PutOldOutput(dir, name);
        {
            // The block ends the sink's life without Finish, so its destructor has run before the
            // directory is looked at.
            const auto sink = OpenTileSink(dir / name, TileFormat::Png, JapanInfo(0, 3));
            for (const auto& [key, bytes] : Tiles()) sink->Add(key, bytes);
        }
        ExpectOldOutput(dir, name);
    }
}

// Add takes the repeated tile without complaint and Finish refuses the set. A sink's user has to
// expect this error at the end, not at the tile that caused it.
TEST(SinkFailure, ATileGivenTwiceOrNoTileIsRefusedByFinish)
{
    for (const std::string name : Outputs) {
        SCOPED_TRACE(name);
        const TempDir dir;
        PutOldOutput(dir, name);
        {
            const auto sink = OpenTileSink(dir / name, TileFormat::Png, JapanInfo(0, 3));
            sink->Add({3, 2, 2}, "first");
            // Another tile stands between the two equal keys, so comparing a tile with the one
            // added just before would not find the repeat.
            sink->Add({3, 4, 4}, "other");
            sink->Add({3, 2, 2}, "second");
            EXPECT_THROW(sink->Finish(), std::invalid_argument);
            // A refused Finish cannot be tried again on the same sink. std::invalid_argument
            // derives from std::logic_error, so either type passes here.
            EXPECT_THROW(sink->Finish(), std::logic_error);
        }
        ExpectOldOutput(dir, name);
        {
            // A new sink on the same name, opened once the first is gone and given no tile.
            const auto sink = OpenTileSink(dir / name, TileFormat::Png, JapanInfo(0, 3));
            EXPECT_THROW(sink->Finish(), std::invalid_argument);
        }
        ExpectOldOutput(dir, name);
    }
}

TEST(SinkFailure, TilesThatAreNotTheSetsAreRefused)
{
    for (const std::string name : Outputs) {
        SCOPED_TRACE(name);
        const TempDir dir;
        const auto sink = OpenTileSink(dir / name, TileFormat::Png, JapanInfo(2, 3));
        // The set spans zooms 2 and 3. The first two keys are real tiles of zooms 1 and 4 and are
        // refused for the set's range; the third is no tile, as columns at zoom 3 run from 0 to 7.
        EXPECT_THROW(sink->Add({1, 0, 0}, "coarser"), std::invalid_argument);
        EXPECT_THROW(sink->Add({4, 0, 0}, "finer"), std::invalid_argument);
        EXPECT_THROW(sink->Add({3, 8, 0}, "outside"), std::invalid_argument);
        EXPECT_THROW(sink->Add({3, 0, 0}, ""), std::invalid_argument);
        // The key just refused with empty bytes is now accepted. A refused Add must leave no
        // trace, or this one would count as a repeat and Finish would throw.
        sink->Add({3, 0, 0}, "fine");
        sink->Finish();
        // 3/1/0 lies in the set's range and was not added before, so what is refused is adding
        // after Finish.
        EXPECT_THROW(sink->Add({3, 1, 0}, "late"), std::logic_error);
    }
}

TEST(SinkFailure, ADescriptionThatIsNoSetIsRefused)
{
    const TempDir dir;
    // Starts from a description that is valid, zooms 2 to 5 with the center at zoom 2, and changes
    // one field of a copy.
    const auto with = [](auto change) {
        TileSetInfo info = JapanInfo(2, 5);
        change(info);
        return info;
    };
    // Zoom 6 lies past the set's finest zoom 5, west 160 lies east of the east edge 153.99, and
    // longitude 100 lies west of 122.93. NaN compares false with everything, so a check that only
    // asks whether a value is too large or too small would let it through. The last two strings
    // are not valid UTF-8.
    const TileSetInfo refused[] = {
        with([](TileSetInfo& i) { i.MinZoom = 6; }),
        with([](TileSetInfo& i) { i.MinZoom = -1; }),
        with([](TileSetInfo& i) { i.MaxZoom = MaxTileZoom + 1; }),
        with([](TileSetInfo& i) { i.CenterZoom = 6; }),
        with([](TileSetInfo& i) { i.Bounds.West = 160.0; }),
        with([](TileSetInfo& i) { i.Bounds.North = 86.0; }),
        with([](TileSetInfo& i) { i.Bounds.South = std::nan(""); }),
        with([](TileSetInfo& i) { i.CenterLongitude = 100.0; }),
        with([](TileSetInfo& i) { i.Name = "\xff\xfe"; }),
        with([](TileSetInfo& i) { i.Attribution = "\xc0\xaf"; }),  // an overlong '/'
    };
    for (const std::string name : Outputs) {
        for (const TileSetInfo& info : refused) EXPECT_THROW(OpenTileSink(dir / name, TileFormat::Png, info), std::invalid_argument);
    }
    EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

TEST(SinkFailure, AMissingDirectoryIsToldAtOnce)
{
    const TempDir dir;
    for (const std::string name : Outputs) {
        try {
            // Opening alone has to throw, before a tile is added. The check after the loop shows
            // that "gone" was not created on the way.
            OpenTileSink(dir / "gone" / name, TileFormat::Png, JapanInfo(0, 3));
            ADD_FAILURE() << name << " opened in a directory that is not there";
        } catch (const korvale::base::Error& error) {
            EXPECT_EQ(error.Id(), korvale::base::MessageId::DirectoryMissing) << error.what();
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
    EXPECT_TRUE(NamesIn(dir.Path()).empty());
}

#ifndef _WIN32
TEST(SinkFailure, ADirectoryThatMayNotBeWrittenIsTold)
{
    for (const std::string name : Outputs) {
        SCOPED_TRACE(name);
        const TempDir dir;
        PutOldOutput(dir, name);
        // Kept so that the permissions can be put back before the old output is checked and the
        // directory removed.
        const auto allowed = std::filesystem::status(dir.Path()).permissions();
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        // Creating entries inside the folder depends on the folder's own permissions, not on its
        // parent's, so both are closed.
        if (name == "tiles") std::filesystem::permissions(dir / name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        std::string message;
        {
            const OrdinaryFileAccess ordinary;
            message = WriteTilesTold(dir, name);
        }
        std::filesystem::permissions(dir.Path(), allowed);
        if (name == "tiles") std::filesystem::permissions(dir / name, allowed);
        // An empty message, meaning the set was written after all, fails here too.
        EXPECT_NE(message.find(name), std::string::npos) << message;
        ExpectOldOutput(dir, name);
    }
}

TEST(SinkFailure, AWriteFailingPartWayLeavesNothing)
{
    for (const std::string name : Outputs) {
        SCOPED_TRACE(name);
        const TempDir dir;
        PutOldOutput(dir, name);
        std::string message;
        {
            // The old output is put down before the limit starts and read after it has ended, so
            // the limit touches the new set's files alone.
            const FileSizeLimit limit(64 * 1024);
            message = WriteTilesTold(dir, name);
        }
        // The system's text for EFBIG: the message must carry the reason of the failed write, not
        // just say that there was one.
        EXPECT_NE(message.find("File too large"), std::string::npos) << message;
        ExpectOldOutput(dir, name);
    }
}
#endif

}  // namespace
