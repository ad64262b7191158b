// The reader against inputs made to break it, each made here at run time and
// small: a damaged stored entry, two entries of one name, a central directory
// that lies about sizes, zip bombs flat and nested, a few bytes declaring a
// huge grid, a second tuple list, a tile read piece by piece. Each is read by
// the reader and by korvale-convert under an address-space limit of 3 GiB
// (prlimit --as), where it finishes or fails with one line naming the file;
// unzip is the peer that says what an archive holds.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "base/Error.h"
#include "dem/XmlDem.h"
#include "demgen/DemTile.h"
#include "support/DemPeers.h"
#include "support/HostileZips.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define KORVALE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVALE_ASAN 1
#endif
#endif

namespace {

namespace fs = std::filesystem;
using namespace korvale::dem;
using korvale::base::Error;
using korvale::test::BinDir;
using korvale::test::ReadFileBytes;
using korvale::test::RunPeer;
using korvale::test::RunResult;
using korvale::test::SourceDir;
using korvale::test::SplitLines;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;
using korvale::test::ZipItem;
using korvale::test::ZipOf;

korvale::demgen::TileOptions FiveMetre(const std::string& code)
{
    korvale::demgen::TileOptions o;
    o.Product = DemProduct::Dem5A;
    o.Code = code;
    o.SeaPartsPerMillion = 0;
    return o;
}

std::string TileNameOf(const std::string& code) { return korvale::demgen::TileFileName(FiveMetre(code)); }
std::string TileOf(const std::string& code) { return korvale::demgen::TileXml(FiveMetre(code)); }

// The converter as a whole process. Under an address-space limit of 3 GiB,
// except in the sanitizer build, whose shadow memory alone reserves more.
RunResult ConvertLimited(const std::vector<std::string>& args, const fs::path& dir)
{
    std::vector<std::string> command;
#ifndef KORVALE_ASAN
    command = {"--as=3221225472", "--"};
#endif
    command.push_back((BinDir() / "korvale-convert").string());
    command.insert(command.end(), args.begin(), args.end());
#ifndef KORVALE_ASAN
    return RunPeer("prlimit", command, dir);
#else
    const std::string program = command.front();
    command.erase(command.begin());
    return korvale::test::RunProgram(program, command, dir);
#endif
}

// The reason an error gives after its name.
std::string ReasonOf(const Error& e) { return e.Reason(); }

template <typename Fn>
Error ErrorOf(Fn&& fn)
{
    try {
        fn();
    } catch (const Error& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return Error("", korvale::base::MessageId::CannotRead);
}

void ExpectSameGrid(const DemGrid& a, const DemGrid& b)
{
    EXPECT_EQ(a.Code, b.Code);
    EXPECT_EQ(a.Columns, b.Columns);
    EXPECT_EQ(a.Rows, b.Rows);
    EXPECT_TRUE(a.Heights == b.Heights);
    EXPECT_TRUE(a.Classes == b.Classes);
}

// A digit of a height in a stored entry changed: unzip -t finds the bad CRC,
// and so does the reader, in both programs' path; the other entry reads.
TEST(HostileInput, ADamagedStoredEntryFailsItsCrcAndTheOthersRead)
{
    const TempDir dir;
    const std::string good = TileOf("52387400"), damaged = TileOf("52387401");
    std::string zip = ZipOf({{TileNameOf("52387400"), good, false}, {TileNameOf("52387401"), damaged, false}});
    // The first height of the second tile, its leading digit 1 -> 9 or so.
    const std::size_t list = zip.find("<gml:tupleList>", zip.find(TileNameOf("52387401")));
    const std::size_t digit = zip.find_first_of("0123456789", zip.find(',', list));
    zip[digit] = zip[digit] == '9' ? '1' : '9';
    WriteFileBytes(dir / "tiles.zip", zip);

    const RunResult unzip = RunPeer("unzip", {"-t", "tiles.zip"}, dir.Path());
    EXPECT_NE(unzip.Status, 0);
    EXPECT_NE(unzip.Out.find(TileNameOf("52387401") + "   bad CRC"), std::string::npos) << unzip.Out;

    const DemArchive archive(dir / "tiles.zip");
    const DemListing listing = archive.List();
    ASSERT_EQ(listing.Tiles.size(), 2u);
    ExpectSameGrid(archive.Read(listing.Tiles[0].Path), ReadDemXml(good, TileNameOf("52387400")));
    const Error e = ErrorOf([&] { archive.Read(listing.Tiles[1].Path); });
    EXPECT_EQ(e.Path(), (dir / "tiles.zip").string() + "/" + TileNameOf("52387401"));
    EXPECT_EQ(ReasonOf(e).rfind("fails its CRC check", 0), 0u) << e.what();

    const RunResult run = ConvertLimited({"--txt", "--output-dir", "out", "tiles.zip"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(SplitLines(run.Err),
              std::vector<std::string>{"korvale-convert: tiles.zip/" + TileNameOf("52387401") + ": " + ReasonOf(e)});
    EXPECT_TRUE(fs::exists(dir / "out" / "fg-gml-5238-74-00-dem5a-20161001.txt"));
    EXPECT_FALSE(fs::exists(dir / "out" / "fg-gml-5238-74-01-dem5a-20161001.txt"));
}

// Two entries of one name: each is read, each named apart, and the later's
// output replaces the earlier's, as the warning says.
TEST(HostileInput, TwoEntriesOfOneNameAreEachReadAndTheLaterWins)
{
    const TempDir dir;
    const std::string name = TileNameOf("52387400");
    const std::string first = TileOf("52387400");
    korvale::demgen::TileOptions other = FiveMetre("52387400");
    other.Seed = 7;
    const std::string second = korvale::demgen::TileXml(other);
    WriteFileBytes(dir / "twice.zip", ZipOf({{name, first}, {"readme.txt", "x"}, {name, second}}));
    EXPECT_EQ(korvale::test::UnzipNames(dir / "twice.zip"), (std::vector<std::string>{name, "readme.txt", name}));

    const DemArchive archive(dir / "twice.zip");
    const DemListing listing = archive.List();
    ASSERT_EQ(listing.Tiles.size(), 2u);
    const std::string zip = (dir / "twice.zip").string();
    EXPECT_EQ(DisplayName(listing.Tiles[0].Path), zip + "/" + name + "#1");
    EXPECT_EQ(DisplayName(listing.Tiles[1].Path), zip + "/" + name + "#2");
    EXPECT_EQ(listing.Tiles[1].Path.Places, (std::vector<DemEntryPlace>{{2, 2}}));
    ExpectSameGrid(archive.Read(listing.Tiles[0].Path), ReadDemXml(first, name));
    ExpectSameGrid(archive.Read(listing.Tiles[1].Path), ReadDemXml(second, name));

    const RunResult run = ConvertLimited({"--csv", "--output-dir", "out", "twice.zip"}, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(SplitLines(run.Err), std::vector<std::string>{"korvale-convert: warning: twice.zip/" + name +
                                                            "#2: its output replaced that of twice.zip/" + name + "#1"});
    WriteFileBytes(dir / "second.xml", second);
    const RunResult direct = ConvertLimited({"--csv", "--output-dir", "direct", "second.xml"}, dir.Path());
    ASSERT_EQ(direct.Status, 0) << direct.Err;
    EXPECT_EQ(ReadFileBytes(dir / "out" / "fg-gml-5238-74-00-dem5a-20161001.csv"), ReadFileBytes(dir / "direct" / "second.csv"));
}

// The central directory's inflated sizes patched: nothing is allocated by
// them. Lies far beyond the file refuse the archive whole; smaller ones are
// found as each entry ends, or as it passes the size it declared.
TEST(HostileInput, ACentralDirectoryThatLiesAboutSizes)
{
    const TempDir dir;
    const std::string sample = ReadFileBytes(SourceDir() / "samples" / "FG-GML-5339-36-DEM5A.zip");
    struct Case {
        const char* What;
        std::int64_t Change;  // to each entry's size; 0: 0xFFFFFF00
        const char* Reason;   // of the archive (its listing) or of its first tile
        bool Listed;
    };
    const Case cases[] = {
        {"0xFFFFFF00 each", 0, "would inflate to more than 1073741824 bytes in all", false},
        {"a megabyte more", 1 << 20, "ends before its declared size", true},
        {"ten bytes fewer", -10, "inflates past its declared size", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string zip = sample;
        for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
            std::uint32_t size = 0;
            for (int b = 0; b < 4; ++b) size |= static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at + 24 + b])) << (8 * b);
            size = c.Change == 0 ? 0xFFFFFF00u : static_cast<std::uint32_t>(size + c.Change);
            for (int b = 0; b < 4; ++b) zip[at + 24 + b] = static_cast<char>((size >> (8 * b)) & 0xFF);
        }
        WriteFileBytes(dir / "lying.zip", zip);
        const DemArchive archive(dir / "lying.zip");
        if (!c.Listed) {
            const Error e = ErrorOf([&] { archive.List(); });
            EXPECT_EQ(e.Path(), (dir / "lying.zip").string());
            EXPECT_EQ(ReasonOf(e).rfind(c.Reason, 0), 0u) << e.what();
        } else {
            const DemListing listing = archive.List();
            ASSERT_EQ(listing.Tiles.size(), 4u);
            const Error e = ErrorOf([&] { archive.Read(listing.Tiles[0].Path); });
            EXPECT_EQ(ReasonOf(e).rfind(c.Reason, 0), 0u) << e.what();
        }
        const RunResult run = ConvertLimited({"--txt", "--output-dir", "out", "lying.zip"}, dir.Path());
        EXPECT_EQ(run.Status, 1);
        const auto lines = SplitLines(run.Err);
        EXPECT_EQ(lines.size(), c.Listed ? 4u : 1u) << run.Err;
        for (const std::string& line : lines) EXPECT_NE(line.find(c.Reason), std::string::npos) << line;
    }
}

// Six zips of 3 MB that each inflate to 3 GiB, and one of 1 MB inflating to
// 900 MiB (within what an archive may): the first are refused by their
// directories, the last streams through the reader in its fixed buffer.
TEST(HostileInput, ZipBombsAreRefusedOrStreamedInBoundedMemory)
{
    const TempDir dir;
    const std::string tile = TileOf("52387400");
    const std::size_t list = tile.find("<gml:tupleList>") + 15;
    const std::string head = tile.substr(0, list), tail = tile.substr(tile.find("</gml:tupleList>"));
    fs::create_directory(dir / "bombs");
    for (int i = 1; i <= 6; ++i)
        WriteFileBytes(dir / "bombs" / ("bomb" + std::to_string(i) + ".zip"),
                       korvale::test::ZipOfRepeated(TileNameOf("52387400"), head, '\n', 3072, tail));
    const RunResult run = ConvertLimited({"--txt", "--output-dir", "out", "bombs"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    const auto lines = SplitLines(run.Err);
    ASSERT_EQ(lines.size(), 6u) << run.Err;
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i - 1)].rfind("korvale-convert: bombs/bomb" + std::to_string(i) +
                                                                    ".zip: would inflate to more than",
                                                                0),
                  0u)
            << lines[static_cast<std::size_t>(i - 1)];

    // Its tuple list is 900 MiB of line ends: no tuple, no height.
    WriteFileBytes(dir / "blank.zip", korvale::test::ZipOfRepeated(TileNameOf("52387400"), head, '\n', 900, tail));
    const RunResult blank = ConvertLimited({"--txt", "--output-dir", "out", "blank.zip"}, dir.Path());
    EXPECT_EQ(blank.Status, 1);
    EXPECT_EQ(SplitLines(blank.Err), std::vector<std::string>{"korvale-convert: blank.zip/" + TileNameOf("52387400") +
                                                              ": no cell of the tile has a height"});
}

// Four levels of sixteen zips, 65,536 tiles of half a megabyte in a file of
// some tens of kilobytes: refused as its zips are opened, each inflated into
// an unnamed temporary file and let go, by the listing and by the converter.
TEST(HostileInput, ANestedZipBombIsRefusedByName)
{
    const TempDir dir;
    const std::string nested = korvale::test::NestedZips(korvale::test::SameTuples(TileOf("52387400")), 4, 16);
    EXPECT_LT(nested.size(), 200000u);
    WriteFileBytes(dir / "nested.zip", nested);
    const Error e = ErrorOf([&] { DemArchive(dir / "nested.zip").List(); });
    EXPECT_EQ(e.Path(), (dir / "nested.zip").string());
    EXPECT_EQ(ReasonOf(e).rfind("would inflate to more than 1073741824 bytes in all, the zips inside it included", 0), 0u)
        << e.what();
    const RunResult run = ConvertLimited({"--txt", "--output-dir", "out", "nested.zip"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(SplitLines(run.Err),
              std::vector<std::string>{"korvale-convert: nested.zip: " + ReasonOf(e)});
}

// A 1 m tile of 2 KB declaring 16199 x 7999 cells and listing five: refused
// before its grid is allocated, by the reader and the listing alike; fifteen
// of them to one mosaic cost nothing either.
TEST(HostileInput, AFewBytesDeclaringAHugeGridAllocateNothing)
{
    const TempDir dir;
    korvale::demgen::TileOptions o = FiveMetre("52387400");
    o.Product = DemProduct::Dem1A;
    o.Tuples = 5;
    std::string xml = korvale::demgen::TileXml(o);
    const std::size_t high = xml.find("<gml:high>") + 10;
    xml.replace(high, xml.find('<', high) - high, "16198 7998");
    EXPECT_LT(xml.size(), 4096u);
    const Error e = ErrorOf([&] { ReadDemXml(xml, "huge.xml"); });
    EXPECT_EQ(ReasonOf(e).rfind("declares a grid of 16199 x 7999 cells in ", 0), 0u) << e.what();

    fs::create_directory(dir / "huge");
    for (int i = 1; i <= 15; ++i)
        WriteFileBytes(dir / "huge" / ("FG-GML-5238-74-00-DEM1A-201610" + std::to_string(10 + i) + ".xml"), xml);
    const DemListing listing = ListDemTiles(dir / "huge" / "FG-GML-5238-74-00-DEM1A-20161011.xml");
    EXPECT_TRUE(listing.Tiles.empty());
    ASSERT_EQ(listing.Skipped.size(), 1u);
    EXPECT_EQ(KindOf(listing.Skipped[0]), DemErrorKind::Invalid);

    const RunResult run = ConvertLimited({"--merge", "mosaic.tif", "--jobs", "1", "huge"}, dir.Path());
    EXPECT_EQ(run.Status, 1);
    const auto lines = SplitLines(run.Err);
    EXPECT_EQ(lines.size(), 15u) << run.Err;
    for (const std::string& line : lines) EXPECT_NE(line.find("declares a grid of 16199 x 7999 cells"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "mosaic.tif"));

    // A grid beyond what is read whole, with bytes enough but a list too
    // short: read, and refused for the list it holds.
    std::string sparse = korvale::demgen::TileXml(o);
    const std::size_t at = sparse.find("<gml:high>") + 10;
    sparse.replace(at, sparse.find('<', at) - at, "2099 1999");
    const std::size_t listEnd = sparse.find("</gml:tupleList>");
    sparse.insert(listEnd, std::string(4300000, ' '));
    const Error s = ErrorOf([&] { ReadDemXml(sparse, "sparse.xml"); });
    EXPECT_EQ(ReasonOf(s), "declares a grid of 2100 x 2000 cells but lists 5 of them (a grid of more than 4194304 "
                           "cells is read when its list fills at least 1/8 of it)");
}

// What a read may take, from the listing's metadata alone.
TEST(HostileInput, TheBoundOfARead)
{
    DemTileInfo tenMetre;
    tenMetre.Columns = 1125;
    tenMetre.Rows = 750;
    tenMetre.Bytes = 15 << 20;
    DemTileInfo huge = tenMetre;  // 2 KB declaring 16199 x 7999 cells
    huge.Columns = 16199;
    huge.Rows = 7999;
    huge.Bytes = 2048;
    DemTileInfo large = huge;  // bytes enough to list an eighth of it
    large.Bytes = std::uint64_t{16199} * 7999 / 8 * MinTupleBytes;
    EXPECT_EQ(ReadMemoryBound(tenMetre), 1125u * 750u * 5u + ReaderFixedBytes);
    EXPECT_EQ(ReadMemoryBound(huge), ReaderFixedBytes);
    EXPECT_EQ(ReadMemoryBound(large), std::uint64_t{16199} * 7999u * 5u + ReaderFixedBytes);
}

// What a tile's bytes break, whatever the pieces they come in: a tuple may
// straddle two pieces, and a second tuple list is an error naming the file.
TEST(HostileInput, PiecesOfAnySizeReadAsTheWhole)
{
    korvale::demgen::TileOptions o = FiveMetre("52387400");
    o.Classes = korvale::demgen::ClassScheme::Mixed;
    o.SeaPartsPerMillion = 300000;
    const std::string xml = korvale::demgen::TileXml(o);
    const std::string name = TileNameOf("52387400");
    const DemGrid whole = ReadDemXml(xml, name);
    std::string broken = xml;
    broken.insert(broken.find('\n', broken.find("<gml:tupleList>") + xml.size() / 3) + 1, "地表面,12.3.4\r\n");
    const std::string wholeError = ErrorOf([&] { ReadDemXml(broken, name); }).what();
    const std::string close = "</gml:tupleList>";
    std::string twice = xml;
    const std::size_t end = twice.find(close) + close.size();
    twice.insert(end, "<gml:tupleList>地表面,1.00</gml:tupleList>");
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{61}, std::size_t{4099}}) {
        SCOPED_TRACE(piece);
        auto pieces = [piece](std::string_view bytes) {
            return [piece, bytes](char* buffer, std::size_t size) mutable {
                const std::size_t n = std::min({piece, size, bytes.size()});
                std::copy_n(bytes.data(), n, buffer);
                bytes.remove_prefix(n);
                return n;
            };
        };
        ExpectSameGrid(ReadDemXmlFrom(pieces(xml), xml.size(), name), whole);
        EXPECT_EQ(ErrorOf([&] { ReadDemXmlFrom(pieces(broken), broken.size(), name); }).what(), wholeError);
        EXPECT_EQ(ReasonOf(ErrorOf([&] { ReadDemXmlFrom(pieces(twice), twice.size(), name); })),
                  "holds a second tuple list");
    }
}

// 5,000 tiles in one zip: the archive is opened once for the listing and
// once for each worker, whose tiles are then read by their index; a reader
// that opened the zip for every tile parsed its whole directory each time,
// taking time with the square of its entries. The opens are counted with
// strace as the converter runs.
TEST(HostileInput, AZipOfManyTilesIsOpenedOncePerWorker)
{
    const TempDir dir;
    korvale::demgen::TileOptions o = FiveMetre("52387400");
    o.Tuples = 1;
    const std::string tiny = korvale::demgen::TileXml(o);
    std::vector<ZipItem> items;
    for (int i = 0; i < 5000; ++i) items.push_back({"tile-" + std::to_string(10000 + i) + ".xml", tiny});
    WriteFileBytes(dir / "many.zip", ZipOf(items));
    std::vector<std::string> environment;
#ifdef KORVALE_ASAN
    // LeakSanitizer cannot work under ptrace; the other checks still run.
    const char* options = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0");
#endif
    const RunResult run = RunPeer("strace", {"-f", "-qq", "-e", "trace=openat", "-o", "opens.txt",
                                             (BinDir() / "korvale-convert").string(), "--txt", "--jobs", "2",
                                             "--output-dir", "out", "many.zip"},
                                  dir.Path(), environment);
    if (run.Status != 0 && run.Err.find("ptrace") != std::string::npos) GTEST_SKIP() << "strace cannot trace here: " << run.Err;
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(korvale::test::NamesIn(dir / "out").size(), 5001u);  // and the manifest
    std::size_t opens = 0;
    for (const std::string& line : SplitLines(ReadFileBytes(dir / "opens.txt")))
        opens += line.find("\"many.zip\"") != std::string::npos;
    // Its kind told by its first bytes, its listing, each of two workers, and
    // its hash for the manifest, once for its 5,000 tiles.
    EXPECT_LE(opens, 5u);
}

// What a file named on the command line is comes from its bytes: XML in any
// encoding is read as a tile (and refused naming the encoding it cannot
// read), whatever its name; a mesh sheet stays a sheet.
TEST(HostileInput, WhatANamedFileIsComesFromItsBytes)
{
    const TempDir dir;
    const std::string tile = TileOf("52387400");
    std::string broken = tile;
    broken.insert(broken.find('\n', broken.find("<gml:tupleList>")) + 1, "地表面,abc\r\n");
    std::u16string wide;
    for (const char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Dataset/>")) wide.push_back(static_cast<char16_t>(c));
    std::string utf16 = "\xFF\xFE";
    for (const char16_t c : wide) utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    struct Case {
        const char* File;
        std::string Bytes;
        int Status;
        const char* Says;  // in its error line; empty: converted without one
    };
    const Case cases[] = {
        {"tile.dat", tile, 0, ""},
        {"blank-lines.dat", std::string(200, '\n') + tile, 1, ": is not XML: XML or text declaration not at start of entity"},
        {"broken.xml", broken, 1, ": line 46: a height that is no number"},
        {"wide.xml", utf16, 1, ": is UTF-16 (little-endian), which is not read (only UTF-8 and Shift_JIS)"},
        {"big-endian.txt", "\xFE\xFF" + std::string(1, '\0') + "<", 1, ": is UTF-16 (big-endian), which is not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        WriteFileBytes(dir / c.File, c.Bytes);
        const RunResult run = ConvertLimited({"--txt", "--output-dir", "out", c.File}, dir.Path());
        EXPECT_EQ(run.Status, c.Status) << run.Err;
        if (*c.Says == '\0') {
            EXPECT_EQ(run.Err, "");
        } else {
            EXPECT_EQ(run.Err.rfind(std::string("korvale-convert: ") + c.File + c.Says, 0), 0u) << run.Err;
        }
    }
}

#if !defined(_WIN32) && !defined(KORVALE_ASAN)
// A large tile read in a process whose address space holds no more than the
// read's bound (ReadMemoryBound) besides what it had: the file itself is never
// in memory (it was read whole, then parsed). Not in the sanitizer build,
// whose shadow memory needs more.
TEST(HostileInput, ALargeFilePeaksAtItsGridAndAFixedBuffer)
{
    const TempDir dir;
    korvale::demgen::TileOptions o = FiveMetre("52387400");
    o.Product = DemProduct::Dem1A;
    o.Start = std::make_pair(0, 0);
    o.Tuples = 1;
    std::string xml = korvale::demgen::TileXml(o);
    const std::size_t high = xml.find("<gml:high>") + 10;
    xml.replace(high, xml.find('<', high) - high, "4095 4095");  // 16,777,216 cells, 80 MiB of grid
    const std::size_t list = xml.find("<gml:tupleList>") + 15;
    const std::size_t listEnd = xml.find("</gml:tupleList>");
    std::string tuples;
    tuples.reserve(std::size_t{16} << 24);
    for (int i = 0; i < 4096 * 4096; ++i) tuples += "地表面,1.25\n";  // 14 bytes: 235 MB
    xml = xml.substr(0, list) + "\n" + tuples + xml.substr(listEnd);
    tuples.clear();
    tuples.shrink_to_fit();
    WriteFileBytes(dir / "large.xml", xml);
    xml.clear();
    xml.shrink_to_fit();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The address space in use now, what the read may take by its
        // bound (the grid, 80 MiB, and the fixed buffers) and 32 MiB for
        // the allocator's own rounding.
        const DemTileInfo info = ListDemTiles(dir / "large.xml").Tiles.at(0);
        const long pages = std::stol(ReadFileBytes("/proc/self/statm"));
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                             ReadMemoryBound(info) + (rlim_t{32} << 20);
        const rlimit as{limit, limit};
        setrlimit(RLIMIT_AS, &as);
        try {
            const DemGrid grid = ReadDemTile({dir / "large.xml", {}});
            _exit(grid.CellCount() == std::size_t{1} << 24 && grid.Heights.back() == 1.25f ? 0 : 2);
        } catch (const std::exception&) {
            _exit(3);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the read ran out of memory";
}
#endif

}  // namespace
