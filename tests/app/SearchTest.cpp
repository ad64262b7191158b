// The search: counters, entries in depth-first name order, what is counted and
// what is listed, the warning, links, and a search restarted while it runs.
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "app/WorkHold.h"
#include "support/DemPeers.h"
#include "support/HostileZips.h"
#include "support/OrdinaryFileAccess.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

SheetSpec Sheet(const std::string& block, const std::string& region = "区")
{
    SheetSpec sheet;
    sheet.Block = block;
    sheet.RegionUtf8 = region;
    sheet.RowCount = 1;
    return sheet;
}

std::string Entry(int number, const std::string& block, const std::string& region, const fs::path& path)
{
    return std::to_string(number) + "|" + block + "|" + region + "|" + path.string();
}

// Region fields keep their blanks: "区" is two bytes of CP932, then 18 blanks.
const std::string Ku = "区" + std::string(18, ' ');

using SearchTest = AppTest;

TEST_F(SearchTest, ListsMeshNamesDepthFirstInNameOrder)
{
    const fs::path w = fs::current_path();
    fs::create_directories(w / "sub" / "deeper");
    fs::create_directories(w / ".hid");
    fs::create_directories(w / "old.mem");
    WriteSheet(w / "a.mem", Sheet("B00001"));
    WriteSheet(w / "A.MEM", Sheet("B00002"));
    WriteSheet(w / "x.mem.bak", Sheet("B00003"));
    WriteSheet(w / "notes.memo", Sheet("B00004"));
    WriteSheet(w / "x.me", Sheet("B00005"));
    WriteSheet(w / ".hidden.mem", Sheet("B00006"));
    WriteSheet(w / "sub" / "b.mem", Sheet("B00007"));
    WriteSheet(w / "sub" / "deeper" / "c.mem", Sheet("B00008"));
    WriteSheet(w / "old.mem" / "d.mem", Sheet("B00009"));
    WriteSheet(w / ".hid" / "h.mem", Sheet("B00010"));
    WriteFileBytes(w / "s.mem", "123");

    StartApp();
    Search();
    EXPECT_EQ(FFileInfo->Edit2->text(), QStringLiteral("5"));  // the start, .hid, old.mem, sub, deeper
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("11"));  // old.mem itself counts
    const std::vector<std::string> expected = {
        Entry(1, "B00010", Ku, w / ".hid" / "h.mem"),
        Entry(2, "B00006", Ku, w / ".hidden.mem"),
        Entry(3, "B00002", Ku, w / "A.MEM"),
        Entry(4, "B00001", Ku, w / "a.mem"),
        Entry(5, "B00004", Ku, w / "notes.memo"),
        Entry(6, "B00009", Ku, w / "old.mem" / "d.mem"),
        Entry(7, "123", "", w / "s.mem"),
        Entry(8, "B00007", Ku, w / "sub" / "b.mem"),
        Entry(9, "B00008", Ku, w / "sub" / "deeper" / "c.mem"),
        Entry(10, "B00003", Ku, w / "x.mem.bak"),
    };
    EXPECT_EQ(Catalogue(), expected);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

TEST_F(SearchTest, EmptyTreeWarns)
{
    fs::create_directory(Work() / "empty");
    StartApp();
    Search();
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].Caption, QStringLiteral("Warning"));
    EXPECT_EQ(m_boxes.Boxes()[0].Text, QStringLiteral("指定ディレクトリ以下にメッシュファイルが見つかりません"));
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("0"));
    EXPECT_EQ(FFileInfo->Edit2->text(), QStringLiteral("2"));
    EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 0);
}

TEST_F(SearchTest, ADirectoryNamedLikeAMeshFileCountsWithoutWarningOrEntry)
{
    fs::create_directory(Work() / "only.mem");
    StartApp();
    Search();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("1"));
    EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 0);
}

TEST_F(SearchTest, DirectoryLinksAreNotFollowedFileLinksAreListed)
{
#ifdef _WIN32
    GTEST_SKIP() << "links need privileges on Windows";
#endif
    const fs::path w = fs::current_path();
    WriteSheet(w / "a.mem", Sheet("B00001"));
    fs::create_directory_symlink(w, w / "loop");  // would recurse forever if followed
    fs::create_directory_symlink(w, w / "loop.mem");
    fs::create_symlink(w / "a.mem", w / "link.mem");
    StartApp();
    Search();
    EXPECT_EQ(FFileInfo->Edit2->text(), QStringLiteral("1"));
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("3"));
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{Entry(1, "B00001", Ku, w / "a.mem"),
                                                     Entry(2, "B00001", Ku, w / "link.mem")}));
}

// Runs under root too: it skipped there, so CI never ran it.
TEST_F(SearchTest, AFileThatCannotBeOpenedGetsNoEntry)
{
#ifdef _WIN32
    GTEST_SKIP() << "no POSIX permissions";
#endif
    const fs::path w = fs::current_path();
    WriteSheet(w / "a.mem", Sheet("B00001"));
    WriteSheet(w / "b.mem", Sheet("B00002"));
    fs::permissions(w / "a.mem", fs::perms::none);
    StartApp();
    {
        const OrdinaryFileAccess ordinary;  // the search runs on this thread
        Search();
    }
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("2"));
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{Entry(1, "B00002", Ku, w / "b.mem")}));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// What the search could not read was dropped without a word. The status bar
// says it now, in Japanese, no box per file; a new search starts afresh.
TEST_F(SearchTest, WhatCannotBeReadIsToldInTheStatusBar)
{
#ifdef _WIN32
    GTEST_SKIP() << "no POSIX permissions";
#endif
    const fs::path w = fs::current_path();
    WriteSheet(w / "a.mem", Sheet("B00001"));
    WriteSheet(w / "b.mem", Sheet("B00002"));
    WriteFileBytes(w / "c.zip", "PK\x03\x04 and nothing of a zip after it");
    fs::permissions(w / "a.mem", fs::perms::none);
    StartApp();
    QLabel* told = FFileInfo->UnreadFiles;
    EXPECT_FALSE(told->isVisible());
    {
        const OrdinaryFileAccess ordinary;  // the search runs on this thread
        Search();
    }
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{Entry(1, "B00002", Ku, w / "b.mem")}));
    ASSERT_TRUE(told->isVisible());
    const QStringList lines = told->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << told->toolTip().toStdString();
    EXPECT_EQ(lines[0], QString::fromStdString((w / "a.mem").string() + ": ファイルを開けません: 許可がありません"));
    EXPECT_TRUE(lines[1].startsWith(QString::fromStdString((w / "c.zip").string()) +
                                    QStringLiteral(": 数値標高モデルとして読めません（読める zip アーカイブではありません: ")))
        << lines[1].toStdString();
    EXPECT_EQ(told->text(), QStringLiteral("読み込めないファイルが 2 個あります（最後: ") + lines[1] + QStringLiteral("）"));
    // Read by assistive technology as it is shown.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(told);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), told->text());

    fs::permissions(w / "a.mem", fs::perms::owner_all);
    fs::remove(w / "c.zip");
    Search();
    EXPECT_FALSE(told->isVisible());
    EXPECT_TRUE(told->text().isEmpty());
}

#ifndef _WIN32
// Four levels of sixteen zips, 65,536 tiles in some tens of kilobytes: the
// search kept every inner zip inflated and grew without end. Now it names
// the archive refused, the window's process held to 1 GiB of address space
// more than it has when the search starts (not in a sanitizer build, which
// runs no window test).
TEST_F(SearchTest, ANestedZipBombIsToldAndTheSearchEnds)
{
    const fs::path w = Work();
    TempDir tiles;
    Demgen(tiles.Path(), {"tile", "--product", "DEM5A", "--code", "52387400", "-o", "t.xml"});
    WriteFileBytes(w / "nested.zip", NestedZips(SameTuples(ReadFileBytes(tiles / "t.xml")), 4, 16));
    WriteSheet(w / "z.mem", Sheet("B00001"));
    StartApp();
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    const long pages = std::stol(ReadFileBytes("/proc/self/statm"));
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
    const rlimit held{limit, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &held), 0);
    Search();
    setrlimit(RLIMIT_AS, &before);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{Entry(1, "B00001", Ku, w / "z.mem")}));
    EXPECT_EQ(FFileInfo->UnreadFiles->toolTip().toStdString(),
              (w / "nested.zip").string() + ": 数値標高モデルとして読めません（中の zip も合わせて展開すると 1073741824 "
                                            "バイトを超えるため読みません（アーカイブは 1 GiB か、その大きさの 64 倍の大きい方まで））");
}
#endif

// A tree large enough to take many slices.
void MakeWideTree(const fs::path& root, int directories)
{
    const std::string bytes = MeshFileBytes(Sheet("B00001"));
    for (int i = 0; i < directories; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "d%05d", i);
        fs::create_directory(root / name);
        WriteFileBytes(root / name / "m.mem", bytes);
    }
}

TEST_F(SearchTest, RunsInSlicesAndARestartEndsTheOldSearch)
{
    constexpr int Directories = 3000;
    MakeWideTree(fs::current_path(), Directories);
    StartApp();
    bool finished = false;
    QObject::connect(FFileInfo, &TFFileInfo::SearchFinished, [&finished] { finished = true; });
    {
        // Ten steps of the walk, then it waits between slices.
        korvale::app::WorkHold hold(korvale::app::HoldPlace::SearchStep, 10);
        QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() > 0; }));
        // The window is served while the search runs: the counters and the
        // entries found so far are on screen.
        ASSERT_TRUE(FFileInfo->SearchRunning());
        const int seen = FFileInfo->Edit2->text().toInt();
        EXPECT_GT(seen, 10);
        EXPECT_LT(seen, Directories);
        EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), FFileInfo->EditSerch->text().toInt());
        EXPECT_GT(FFileInfo->ListViewFI->topLevelItemCount(), 0);
        EXPECT_TRUE(WindowAnswers(FFileInfo->Edit2));

        // Pressed again while the first one runs: the new one starts afresh
        // (and waits too).
        QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 0);
        EXPECT_FALSE(finished);
    }
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    const auto rows = Catalogue();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(Directories));
    for (int i = 0; i < Directories; ++i) ASSERT_EQ(rows[static_cast<std::size_t>(i)].rfind(std::to_string(i + 1) + "|", 0), 0u) << i;
    EXPECT_EQ(FFileInfo->Edit2->text(), QString::number(Directories + 1));
    EXPECT_EQ(FFileInfo->EditSerch->text(), QString::number(Directories));
    QApplication::processEvents();
    EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), Directories);  // the old one added nothing
}

// XML DEM tiles and zips holding them are listed one entry per tile: ブロック
// the mesh code, 地域名 the product and date, the path that of the tile (a
// zip's entry after the zip's path). A zip counts in 検索数 only when it holds
// tiles; an XML name that holds no DEM counts but gets no entry. A zip is
// listed off the window's thread, and the entries after it still follow it.
TEST_F(SearchTest, ListsEachDemTileOfXmlFilesAndZips)
{
    const fs::path w = fs::current_path();
    fs::create_directory(w / "sub");
    WriteSheet(w / "a.mem", Sheet("B00001"));
    Demgen(w / "sub", {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00,11", "-o", "."});
    Demgen(w, {"tile", "--product", "DEM10B", "--code", "533945", "--date", "20190301", "-o", "."});
    WriteFileBytes(w / "FG-GML-0000-00-DEM5A.xml", "<?xml version=\"1.0\"?><Other/>");
    WriteFileBytes(w / "plain.zip", "PK\x05\x06" + std::string(18, '\0'));  // an empty zip
    WriteSheet(w / "z.mem", Sheet("B00002"));  // after sub/ in walk order
    StartApp();
    Search();
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("5"));
    const std::string zip = (w / "sub" / "FG-GML-5238-74-DEM5A.zip").string();
    EXPECT_EQ(Catalogue(),
              (std::vector<std::string>{
                  Entry(1, "B00001", Ku, w / "a.mem"),
                  Entry(2, "533945", "10mメッシュ（標高） 2019-03-01", w / "FG-GML-5339-45-DEM10B-20190301.xml"),
                  Entry(3, "52387400", "5mメッシュ（標高） 2016-10-01", zip + "/FG-GML-5238-74-00-DEM5A-20161001.xml"),
                  Entry(4, "52387411", "5mメッシュ（標高） 2016-10-01", zip + "/FG-GML-5238-74-11-DEM5A-20161001.xml"),
                  Entry(5, "B00002", Ku, w / "z.mem"),
              }));
}

// A zip inside a zip is inflated whole to be listed: a large one kept the
// window from answering while the search read it on the window's thread.
// outer.zip holds inner.zip, 8 MiB of zeros (no zip at all).
void WriteNestedZip(const fs::path& dir)
{
    fs::create_directory(dir / "pack");
    WriteFileBytes(dir / "pack" / "inner.zip", "");
    fs::resize_file(dir / "pack" / "inner.zip", std::uintmax_t{8} << 20);
    Demgen(dir / "pack", {"nest", "-o", (dir / "outer.zip").string(), "inner.zip"});
    fs::remove_all(dir / "pack");
}

// The listing is held before it inflates: the search runs, the window answers
// and the walk waits, so z.mem after it is not listed yet; let go, the search
// ends with every entry in walk order.
TEST_F(SearchTest, TheWindowAnswersWhileALargeNestedZipIsListed)
{
    const fs::path w = Work();
    WriteNestedZip(w);
    WriteSheet(w / "z.mem", Sheet("B00001"));
    StartApp();
    bool finished = false;
    QObject::connect(FFileInfo, &TFFileInfo::SearchFinished, [&finished] { finished = true; });
    {
        korvale::app::WorkHold hold(korvale::app::HoldPlace::EntryListing);
        QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() > 0 || hold.OnHolderThread() > 0 || finished; }));
        ASSERT_EQ(hold.OnHolderThread(), 0) << "the zip was listed on the window's thread";
        ASSERT_EQ(hold.Held(), 1);
        EXPECT_TRUE(FFileInfo->SearchRunning());
        EXPECT_TRUE(WindowAnswers(FFileInfo->EditSerch));
        EXPECT_TRUE(Catalogue().empty());
    }
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("1"));  // the zip holds no tile
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{Entry(1, "B00001", Ku, w / "z.mem")}));
}

// A search started again while a zip is being listed: the old search adds
// nothing once its listing ends, after the new one has ended; the new one
// lists everything once.
TEST_F(SearchTest, ARestartWhileAZipIsListedEndsTheOldSearch)
{
    const fs::path w = Work();
    WriteNestedZip(w);
    fs::create_directory(w / "z");  // after outer.zip in walk order
    Demgen(w / "z", {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00", "-o", "."});
    StartApp();
    bool finished = false;
    QObject::connect(FFileInfo, &TFFileInfo::SearchFinished, [&finished] { finished = true; });
    korvale::app::WorkHold hold(korvale::app::HoldPlace::EntryListing);
    QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 1; }));  // the old search's outer.zip
    ASSERT_TRUE(FFileInfo->SearchRunning());
    ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 0);

    QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
    for (int listing : {2, 3}) {  // the new search's outer.zip, then its z/ zip
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() == listing; })) << listing;
        hold.Release(listing);
    }
    ASSERT_TRUE(WaitUntil([&] { return finished; }));
    const std::string zip = (w / "z" / "FG-GML-5238-74-DEM5A.zip").string();
    const std::vector<std::string> expected{
        Entry(1, "52387400", "5mメッシュ（標高） 2016-10-01", zip + "/FG-GML-5238-74-00-DEM5A-20161001.xml")};
    EXPECT_EQ(Catalogue(), expected);

    // The old listing ends now, and whatever it sent has come.
    hold.Open();
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(Catalogue(), expected);
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("1"));
}

#ifndef _WIN32
// A FIFO given a catalogue entry froze the window: its first record was read
// with a blocking open.
TEST_F(SearchTest, AFifoGetsNoEntryAndNoWait)
{
    const fs::path w = fs::current_path();
    ASSERT_EQ(mkfifo((w / "p.mem").c_str(), 0600), 0);
    const FifoRelease release(w / "p.mem");
    StartApp();
    FFileInfo->AddCatalogueEntry(w / "p.mem", korvale::catalog::FileKind::MeshSheet);
    EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 0);
    Search();  // counted, but listed only as a regular file would be
    EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("1"));
    EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 0);
}
#endif

}  // namespace
}  // namespace korvale::test
