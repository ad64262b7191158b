// The export files: output names, the bytes of the text and CSV exports
// against snprintf, every row of long blocks, and the atomic replacement of
// the target file.
#include "mesh/Export.h"
#include "mesh/MeshScene.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "mesh/Listing.h"
#include "tests/support/OrdinaryFileAccess.h"
#include "tests/support/TestSupport.h"

namespace korvale::mesh {
namespace {

using korvale::test::ReadFileBytes;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

// snprintf in the "C" numeric locale, whatever the test main adopted.
class CNumericLocale {
public:
    CNumericLocale() : m_previous(std::setlocale(LC_NUMERIC, nullptr)) { std::setlocale(LC_NUMERIC, "C"); }
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, m_previous.c_str()); }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    std::string m_previous;
};

std::vector<std::string> DirectoryEntries(const std::filesystem::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return {names.begin(), names.end()};
}

// A block of rows x 200 points with coordinates like a sheet's and heights
// from the sea floor to mountain tops, plus values that test the formatter.
std::vector<MeshPoint> Block(int rows, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> plane(-120000.0f, 120000.0f);
    std::uniform_int_distribution<int> height(-9999, 99999);
    std::vector<MeshPoint> points(static_cast<std::size_t>(rows) * MeshColumns);
    for (auto& p : points)
        p = MeshPoint{plane(random), static_cast<float>(height(random) * 0.01L), plane(random)};
    const MeshPoint special[] = {{-0.0f, 0.0f, -1e-9f}, {1e-30f, -5e-9f, 4.999999e-9f},
                                 {3.0e10f, -2.5e12f, 1.0e38f}};
    for (std::size_t n = 0; n < std::size(special) && n < points.size(); ++n) points[n] = special[n];
    return points;
}

TEST(OutputName, FileNameLowerCasedWithTheNewExtension)
{
    struct Case {
        const char *path, *extension, *name;
    };
    const Case cases[] = {
        {"/data/A.MEM", ".csv", "a.csv"},
        {"x.mem.bak", ".txt", "x.mem.txt"},
        {"x.mem.bak", ".csv", "x.mem.csv"},
#ifdef _WIN32
        {"C:\\Data\\a.mem", ".txt", "a.txt"},
        {"/mixed\\dir/Sub\\File.Mem", ".txt", "file.txt"},
#else
        // A backslash belongs to a POSIX file name (it was taken as a separator).
        {"C:\\Data\\a.mem", ".txt", "c:\\data\\a.txt"},
        {"/mixed\\dir/Sub\\File.Mem", ".txt", "sub\\file.txt"},
        {"/home/a\\b.mem", ".txt", "a\\b.txt"},
#endif
        {"dir.v2/noext", ".csv", "noext.csv"},
        {"/a/.mem", ".txt", ".txt"},
        {"/データ/東京ABC.MEM", ".txt", "東京abc.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(OutputName(c.path, c.extension), c.name) << c.path;
}

TEST(CsvExportBytes, ThePointLineExample)
{
    const MeshPoint points[2] = {{}, {1.5f, 2.25f, -3.0f}};
    const std::string csv = CsvExportBytes(FullRowsView(points, 2, 1));
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2), "00000,00001,-3.00000000,1.50000000,2.25000000\r\n");
}

TEST(CsvExportBytes, SameBytesAsSnprintf)
{
    const auto points = Block(3, 1);
    std::string expected;
    {
        CNumericLocale c;
        char line[256];
        for (std::size_t q = 0; q < points.size(); ++q) {
            const MeshPoint& p = points[q];
            std::snprintf(line, sizeof line, "%05d,%05d,%09.8f,%09.8f,%09.8f\r\n", static_cast<int>(q / 200),
                          static_cast<int>(q % 200), static_cast<double>(p.z), static_cast<double>(p.x),
                          static_cast<double>(p.y));
            expected += line;
        }
    }
    EXPECT_EQ(CsvExportBytes(FullRowsView(points.data(), static_cast<int>(points.size()), 3)), expected);
}

TEST(TextExportBytes, SameBytesAsSnprintf)
{
    const auto points = Block(3, 2);
    const std::vector<std::string> info = {"\x93\xfa\x96\x7b[9]", "", "ROW / COL"};
    std::string expected = info[0] + "\r\n\r\n" + info[2] + "\r\n";
    {
        CNumericLocale c;
        char line[256];
        for (std::size_t q = 0; q < points.size(); ++q) {
            const MeshPoint& p = points[q];
            std::snprintf(line, sizeof line, "%05d/%05d - [%09.8f %09.8f %09.8f]\r\n", 3 - static_cast<int>(q / 200),
                          static_cast<int>(q % 200) + 1, static_cast<double>(p.z), static_cast<double>(p.x),
                          static_cast<double>(p.y));
            expected += line;
        }
    }
    EXPECT_EQ(TextExportBytes(info, FullRowsView(points.data(), static_cast<int>(points.size()), 3)), expected);
    EXPECT_EQ(ListingLine(points[5], 3, 6) + "\r\n",
              expected.substr(expected.find("00003/00006"), expected.find("00003/00007") - expected.find("00003/00006")));
}

TEST(ListingLine, NonFiniteValuesAsPrintfPadsThem)
{
    const float inf = std::numeric_limits<float>::infinity();
    const MeshPoint p{-inf, std::numeric_limits<float>::quiet_NaN(), 1.0f};
    char expected[256];
    {
        CNumericLocale c;
        std::snprintf(expected, sizeof expected, "%05d/%05d - [%09.8f %09.8f %09.8f]", -7, 123456,
                      static_cast<double>(p.z), static_cast<double>(p.x), static_cast<double>(p.y));
    }
    EXPECT_EQ(ListingLine(p, -7, 123456), expected);
}

// Every row of a block is exported, not only the first 200.
TEST(CsvExportBytes, EveryRowOfA999RowBlock)
{
    const auto points = Block(999, 3);
    const std::string csv = CsvExportBytes(FullRowsView(points.data(), static_cast<int>(points.size()), 999));
    std::vector<std::size_t> lineStarts{0};
    for (std::size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2)
        if (at + 2 < csv.size()) lineStarts.push_back(at + 2);
    ASSERT_EQ(lineStarts.size(), 199800u);
    EXPECT_EQ(csv.substr(lineStarts[0], 12), "00000,00000,");
    EXPECT_EQ(csv.substr(lineStarts[200], 12), "00001,00000,");
    EXPECT_EQ(csv.substr(lineStarts[40000], 12), "00200,00000,");
    EXPECT_EQ(csv.substr(lineStarts.back(), 12), "00998,00199,");
    EXPECT_EQ(csv.substr(csv.size() - 2), "\r\n");
    // Line 201 holds the 201st point.
    const std::string line201 = csv.substr(lineStarts[200], lineStarts[201] - lineStarts[200]);
    const std::string alone = CsvExportBytes(FullRowsView(points.data() + 200, 1, 1));
    EXPECT_EQ(line201, "00001,00000," + alone.substr(12));

    const std::string text = TextExportBytes({}, FullRowsView(points.data(), static_cast<int>(points.size()), 999));
    EXPECT_EQ(text.substr(0, 15), "00999/00001 - [");
    EXPECT_EQ(text.substr(text.rfind("\r\n", text.size() - 3) + 2, 15), "00001/00200 - [");
}

// One buffer serves a batch: an export after a larger one holds its own bytes
// only, and one after a smaller one grows the buffer.
TEST(ExportBuffer, EachExportOfAReusedBufferIsThatBlocksAlone)
{
    const auto large = Block(999, 3), small = Block(1, 5);
    const BlockView views[] = {FullRowsView(small.data(), static_cast<int>(small.size()), 1),
                               FullRowsView(large.data(), static_cast<int>(large.size()), 999),
                               FullRowsView(small.data(), static_cast<int>(small.size()), 1)};
    const std::vector<std::string> info = {"header", ""};
    ExportBuffer text, csv;
    for (const BlockView& view : views) {
        EXPECT_TRUE(text.TextExport(info, view) == TextExportBytes(info, view));
        EXPECT_TRUE(csv.CsvExport(view) == CsvExportBytes(view));
    }
}

TEST(CsvExportBytes, ShortBlocksGiveOneLinePerPoint)
{
    for (int rows : {0, 1, 150, 200}) {
        const auto points = Block(rows, 4);
        const std::string csv = CsvExportBytes(FullRowsView(points.data(), static_cast<int>(points.size()), rows));
        std::size_t lines = 0;
        for (std::size_t at = 0; (at = csv.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
        EXPECT_EQ(lines, points.size()) << rows << " rows";
    }
}

// A block whose rows leave cells out (an XML DEM tile with nodata cells): each
// line still names its own cell. Grid of 3 rows x 4 columns, rows from the
// south; row 0 holds columns 1 and 3, row 1 none, row 2 columns 0..3.
TEST(TextExportBytes, RowsThatLeaveCellsOutNameEachCell)
{
    std::vector<MeshPoint> points(6);
    for (int q = 0; q < 6; ++q) points[static_cast<std::size_t>(q)] = MeshPoint{float(q), 0.5f, -float(q)};
    const std::int32_t rowStarts[] = {0, 2, 2, 6};
    const std::int32_t columns[] = {1, 3, 0, 1, 2, 3};
    BlockView block;
    block.Points = points.data();
    block.PointCount = 6;
    block.Rows = 3;
    block.Columns = 4;
    block.RowStarts = rowStarts;
    block.PointColumns = columns;

    const std::string csv = CsvExportBytes(block);
    const std::string text = TextExportBytes({}, block);
    // Record numbers count from the north (3 = the southernmost of 3 rows),
    // columns from the west from 1; the CSV counts both from 0, rows from the south.
    const char* expectedCsv[] = {"00000,00001,", "00000,00003,", "00002,00000,", "00002,00001,", "00002,00002,",
                                 "00002,00003,"};
    const char* expectedText[] = {"00003/00002", "00003/00004", "00001/00001", "00001/00002", "00001/00003",
                                  "00001/00004"};
    std::size_t csvAt = 0, textAt = 0;
    for (int q = 0; q < 6; ++q) {
        EXPECT_EQ(csv.substr(csvAt, 12), expectedCsv[q]) << q;
        EXPECT_EQ(text.substr(textAt, 11), expectedText[q]) << q;
        EXPECT_EQ(ListingLineOfPoint(block, q).substr(0, 11), expectedText[q]) << q;
        csvAt = csv.find("\r\n", csvAt) + 2;
        textAt = text.find("\r\n", textAt) + 2;
    }
    EXPECT_EQ(csvAt, csv.size());
    EXPECT_EQ(textAt, text.size());
    EXPECT_EQ(block.RowOf(1), 0);
    EXPECT_EQ(block.RowOf(2), 2);
    EXPECT_EQ(PickReport("t", block, 3).rfind("t:プロット番号 3(2/1) ", 0), 0u);
}

TEST(WriteFileAtomically, CreatesAndReplacesWhole)
{
    TempDir dir;
    const auto target = dir / "a.csv";
    WriteFileAtomically(target, "first version, rather long\r\n");
    EXPECT_EQ(ReadFileBytes(target), "first version, rather long\r\n");
    WriteFileAtomically(target, "second\r\n");
    EXPECT_EQ(ReadFileBytes(target), "second\r\n");
    WriteFileAtomically(target, "");
    EXPECT_EQ(ReadFileBytes(target), "");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.csv"});
}

TEST(WriteFileAtomically, TheExportWritersWriteTheExportBytes)
{
    TempDir dir;
    const auto points = Block(2, 5);
    const std::vector<std::string> info = {"line 1", "line 2"};
    const BlockView block = FullRowsView(points.data(), 400, 2);
    WriteTextExport(dir / "a.txt", info, block);
    WriteCsvExport(dir / "a.csv", block);
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), TextExportBytes(info, block));
    EXPECT_EQ(ReadFileBytes(dir / "a.csv"), CsvExportBytes(block));
}

TEST(WriteFileAtomically, FailsWithoutTouchingAnything)
{
    TempDir dir;
    // The target's directory does not exist.
    EXPECT_THROW(WriteFileAtomically(dir / "missing" / "a.txt", "bytes"), MeshError);
    EXPECT_TRUE(DirectoryEntries(dir.Path()).empty());

    // A directory stands where the file should go.
    std::filesystem::create_directory(dir / "a.txt");
    WriteFileBytes(dir / "a.txt" / "inside", "kept");
    try {
        WriteFileAtomically(dir / "a.txt", "bytes");
        ADD_FAILURE() << "wrote over a directory";
    } catch (const MeshError& error) {
        EXPECT_EQ(error.Path(), (dir / "a.txt").string());
        EXPECT_EQ(std::string(error.what()).rfind((dir / "a.txt").string() + ": ", 0), 0u);
    }
    EXPECT_EQ(ReadFileBytes(dir / "a.txt" / "inside"), "kept");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.txt"});
}

#ifndef _WIN32
// Runs under root too: it skipped there, so CI never ran it.
TEST(WriteFileAtomically, UnwritableDirectoryKeepsTheOldFile)
{
    TempDir dir;
    WriteFileBytes(dir / "a.txt", "old");
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        const korvale::test::OrdinaryFileAccess ordinary;
        EXPECT_THROW(WriteFileAtomically(dir / "a.txt", "new"), MeshError);
    }
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadFileBytes(dir / "a.txt"), "old");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.txt"});
}

// A write that fails part way (here at a file size limit, which binds root
// too) leaves the old file whole and no temporary file behind.
TEST(WriteFileAtomically, AWriteFailingPartWayKeepsTheOldFile)
{
    TempDir dir;
    WriteFileBytes(dir / "a.csv", "old content\r\n");
    bool threw = false;
    std::string message;
    try {
        const korvale::test::FileSizeLimit limit(64 * 1024);
        WriteFileAtomically(dir / "a.csv", std::string(1 << 20, 'x'));
    } catch (const MeshError& error) {
        threw = true;
        message = error.what();
    }
    EXPECT_TRUE(threw);
    EXPECT_NE(message.find("cannot write"), std::string::npos) << message;
    EXPECT_EQ(ReadFileBytes(dir / "a.csv"), "old content\r\n");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.csv"});
}
#endif

// A legal 251-byte output name failed: the temporary name beside it was 265
// bytes, longer than a file name may be.
TEST(WriteFileAtomically, TheLongestNamesAreWritten)
{
    TempDir dir;
    const std::string name = std::string(251, 'a').replace(247, 4, ".csv");
    WriteFileAtomically(dir / name, "bytes");
    EXPECT_EQ(ReadFileBytes(dir / name), "bytes");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{name});
}

#ifndef _WIN32
// A replaced file took the mode of a new one instead of keeping its own.
TEST(WriteFileAtomically, KeepsTheModeOfTheFileItReplaces)
{
    TempDir dir;
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    const mode_t mask = ::umask(022);
    WriteFileAtomically(dir / "new.csv", "new");
    EXPECT_EQ(modeOf(dir / "new.csv"), 0644u);
    for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
        WriteFileBytes(dir / "a.csv", "old");
        ASSERT_EQ(::chmod((dir / "a.csv").c_str(), mode), 0);
        WriteFileAtomically(dir / "a.csv", "replaced");
        EXPECT_EQ(ReadFileBytes(dir / "a.csv"), "replaced");
        EXPECT_EQ(modeOf(dir / "a.csv"), mode) << std::oct << mode;
    }
    ::umask(mask);
}
#endif

#ifdef __linux__
// A process killed while it wrote an export left its temporary file behind
// for good. Here the kill is the file size limit's SIGXFSZ.
TEST(WriteFileAtomically, AKillDuringTheWriteLeavesNoTemporaryFile)
{
    TempDir dir;
    WriteFileBytes(dir / "a.csv", "old\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limited{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limited);
        try {
            WriteFileAtomically(dir / "a.csv", std::string(1 << 20, 'x'));
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write was not killed";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(ReadFileBytes(dir / "a.csv"), "old\r\n");
    EXPECT_EQ(DirectoryEntries(dir.Path()), std::vector<std::string>{"a.csv"});
}
#endif

}  // namespace
}  // namespace korvale::mesh
