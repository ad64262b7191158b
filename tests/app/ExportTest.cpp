// The two exports from a tab's context menu: into the working directory that
// the directory list shows, byte for byte what the batch converter writes,
// and a failed write reported without leaving anything behind.
#include <set>

#include <QDir>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include "AppTestSupport.h"
#include "app/DirectoryList.h"
#include "app/FileInfo.h"
#include "app/WorkHold.h"
#include "gis/GisLoader.h"
#include "support/DemPeers.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

class ExportTest : public AppTest {
protected:
    // Loads A.MEM from the working directory, then moves the directory list
    // into out/ with a double click.
    void LoadAndEnterOut()
    {
        SheetSpec sheet;
        sheet.RowCount = 7;
        sheet.RegionUtf8 = "中央区日本橋";
        sheet.Height = [](int row, int column) { return row * 37 - column * 11 - 40; };
        WriteSheet(Work() / "A.MEM", sheet);
        fs::create_directory(Work() / "out");
        StartApp();
        Search();
        LoadEntry(0);
        EnterDirectory(QStringLiteral("out"));
    }

    // Right-click on tab's listing and click the item.
    void ClickItem(QAction* item, int tab = 0)
    {
        FFileInfo->PageControlBox->setCurrentIndex(tab);
        QListView* list = FFileInfo->ListBoxes[static_cast<std::size_t>(tab)];
        RightClick(list->viewport(), QPoint(20, 20));
        QMenu* menu = FFileInfo->PopupMenu;
        ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // Clicks the item and waits for the box that follows.
    void Choose(QAction* item, int tab = 0)
    {
        const std::size_t before = m_boxes.Boxes().size();
        ASSERT_NO_FATAL_FAILURE(ClickItem(item, tab));
        ASSERT_TRUE(WaitUntil([&] { return m_boxes.Boxes().size() > before; }));
    }

    // What the converter writes for the same file (txt and csv unless other
    // options are given).
    fs::path Convert(const fs::path& input = {}, const QStringList& options = {})
    {
        const fs::path out = Work() / "converted";
        fs::create_directories(out);
        QProcess convert;
        convert.start(QString::fromStdString((BinDir() / "korvale-convert").string()),
                      QStringList(options) << QStringLiteral("--output-dir") << QString::fromStdString(out.string())
                                           << QString::fromStdString((input.empty() ? Work() / "A.MEM" : input).string()));
        EXPECT_TRUE(convert.waitForFinished(30000));
        EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
        return out;
    }
};

TEST_F(ExportTest, BothExportsGoToTheShownDirectoryAsTheConverterWritesThem)
{
    LoadAndEnterOut();
    const fs::path out = fs::current_path();
    const QString shown = QDir::toNativeSeparators(QString::fromStdString(out.string())) + QDir::separator();

    Choose(FFileInfo->DisplaySave);
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message"));
    EXPECT_EQ(m_boxes.Boxes().back().Text, QStringLiteral("[") + shown + QStringLiteral("a.txt]に保存しました"));
    Choose(FFileInfo->CsvSave);
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message"));
    EXPECT_EQ(m_boxes.Boxes().back().Text, QStringLiteral("[") + shown + QStringLiteral("a.csv]に保存しました"));

    const fs::path converted = Convert();
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"a.csv", "a.txt"}));
    const std::string text = ReadFileBytes(out / "a.txt");
    EXPECT_EQ(text, ReadFileBytes(converted / "a.txt"));
    EXPECT_EQ(ReadFileBytes(out / "a.csv"), ReadFileBytes(converted / "a.csv"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + 7 * 200);

    // A second export replaces the first.
    WriteFileBytes(out / "a.txt", "old");
    Choose(FFileInfo->DisplaySave);
    EXPECT_EQ(ReadFileBytes(out / "a.txt"), text);
    EXPECT_EQ(NamesIn(out), (std::set<std::string>{"a.csv", "a.txt"}));
}

TEST_F(ExportTest, AFailedWriteIsReportedAndLeavesNothing)
{
    LoadAndEnterOut();
    const fs::path out = fs::current_path();
    fs::create_directory(out / "a.csv");  // nothing can replace a directory
    fs::create_directory(out / "a.txt");

    for (QAction* item : {FFileInfo->CsvSave, FFileInfo->DisplaySave}) {
        SCOPED_TRACE(item->text().toStdString());
        Choose(item);
        EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
        EXPECT_EQ(NamesIn(out), (std::set<std::string>{"a.csv", "a.txt"}));
        EXPECT_TRUE(fs::is_directory(out / "a.csv"));
        EXPECT_TRUE(fs::is_empty(out / "a.csv"));
    }
    EXPECT_EQ(m_boxes.Boxes().size(), 2u) << m_boxes.Texts().toStdString();
}

// A tab loaded from a.mem.txt in the working directory was replaced by its
// own text export, and so was the file of another tab.
TEST_F(ExportTest, AnExportNeverReplacesTheFileOfATab)
{
    const fs::path w = fs::current_path();
    WriteSheet(w / "c.mem.bak");
    WriteSheet(w / "c.mem.txt");
    const std::string before = ReadFileBytes(w / "c.mem.txt");
    StartApp();
    Search();
    LoadEntry(0);  // c.mem.bak, whose text export is c.mem.txt
    LoadEntry(1);  // c.mem.txt itself
    const QString refused = QString::fromStdString((w / "c.mem.txt").string()) +
                            QStringLiteral(": 読み込んだファイルなので上書きしません");
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        Choose(FFileInfo->DisplaySave, tab);
        EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
        EXPECT_EQ(m_boxes.Boxes().back().Text, refused);
        EXPECT_EQ(ReadFileBytes(w / "c.mem.txt"), before);
    }
    // The other export is written.
    Choose(FFileInfo->CsvSave, 1);
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message"));
    EXPECT_EQ(NamesIn(w), (std::set<std::string>{"c.mem.bak", "c.mem.txt", "c.mem.csv"}));
}

// An export into a working directory that had been deleted said "filesystem
// error: cannot get current path".
TEST_F(ExportTest, ADeletedWorkingDirectoryIsNamedAsSuch)
{
    LoadAndEnterOut();
    const fs::path out = fs::current_path();
    fs::remove(out);
    Choose(FFileInfo->CsvSave);
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
    EXPECT_EQ(m_boxes.Boxes().back().Text.toStdString(),
              (out / "a.csv").string() + ": 保存先のディレクトリがありません（削除された可能性があります）");
    EXPECT_FALSE(fs::exists(out));
}

// A DEM tile of a zip exports through the same writers: NAME.txt and
// NAME.csv after the entry's name, the bytes the converter writes for it.
TEST_F(ExportTest, ADemTileExportsThroughTheSameWriters)
{
    Demgen(Work(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00", "--sea", "0.3", "-o", "."});
    StartApp();
    Search();
    LoadEntry(0);
    Choose(FFileInfo->DisplaySave);
    Choose(FFileInfo->CsvSave);
    const std::string name = "fg-gml-5238-74-00-dem5a-20161001";
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message"));
    EXPECT_TRUE(m_boxes.Boxes().back().Text.endsWith(QString::fromStdString(name) + QStringLiteral(".csv]に保存しました")));

    const fs::path converted = Convert(Work() / "FG-GML-5238-74-DEM5A.zip");
    for (const char* extension : {".txt", ".csv"})
        EXPECT_EQ(ReadFileBytes(Work() / (name + extension)), ReadFileBytes(converted / (name + extension))) << extension;
    const std::string text = ReadFileBytes(Work() / (name + ".txt"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8 + FFileInfo->Store().PointCounts[0]);
}

// "GeoTIFFで保存" writes NAME.tif of the active tab, the bytes of
// `korvale-convert --tif` of the same file, for a real coastal sheet and a
// tile of a zip; without the GIS module a box says so and nothing is written.
// The module stays loaded once it is (a sheet's load takes its datum shift
// from it too): the missing one is tried first, where no test before loaded
// the module in this process.
TEST_F(ExportTest, GeoTiffIsTheConvertersAndAMissingModuleIsSaidSo)
{
    const fs::path w = Work();
    fs::copy_file(SourceDir() / "samples" / "533925.mem", w / "533925.mem");
    Demgen(w, {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00", "--sea", "0.3", "-o", "."});
    StartApp();
    fs::create_directory(w / "no-module");
    FFileInfo->SetGisDirectory(w / "no-module");
    const bool moduleMissing = !korvale::gis::GisModuleLoaded();
    Search();
    LoadEntry(0);  // 533925.mem
    LoadEntry(1);  // the tile

    if (moduleMissing) {
        Choose(FFileInfo->TifSave, 0);
        EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
        EXPECT_TRUE(m_boxes.Boxes().back().Text.startsWith(QStringLiteral("GeoTIFF を保存できません。GIS モジュールを読み込めません（")))
            << m_boxes.Texts().toStdString();
        EXPECT_FALSE(fs::exists(w / "533925.tif"));
    }

    FFileInfo->SetGisDirectory(BinDir());
    struct Case {
        int Tab;
        std::string Name;
        fs::path Input;
    };
    const Case cases[] = {
        {0, "533925.tif", w / "533925.mem"},
        {1, "fg-gml-5238-74-00-dem5a-20161001.tif", w / "FG-GML-5238-74-DEM5A.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Choose(FFileInfo->TifSave, c.Tab);
        EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message")) << m_boxes.Texts().toStdString();
        EXPECT_TRUE(m_boxes.Boxes().back().Text.endsWith(QString::fromStdString(c.Name) + QStringLiteral("]に保存しました")));
        const fs::path converted = Convert(c.Input, {QStringLiteral("--tif")});
        const std::string bytes = ReadFileBytes(w / c.Name);
        EXPECT_GT(bytes.size(), 1000u);
        EXPECT_EQ(bytes, ReadFileBytes(converted / c.Name));
    }
}

// Each export of a 10 m tile kept the window from answering while it was
// written: 48 MB of listing or 45 MB of CSV formatted and flushed to disk,
// the file read again, GDAL loaded and 843,750 heights compressed. Each
// export is held before it writes: the window answers meanwhile, no box has
// come and no file is there; let go, the file is written and the box says so.
TEST_F(ExportTest, TheWindowAnswersWhileATenMetreTileIsExported)
{
    Demgen(Work(), {"tile", "--product", "DEM10B", "--code", "533945", "--classes", "bottom", "-o", "."});
    StartApp();
    FFileInfo->SetGisDirectory(BinDir());
    Search();
    LoadEntry(0);
    struct Case {
        QAction* Item;
        const char* Extension;
    };
    for (const Case& c : {Case{FFileInfo->TifSave, ".tif"}, Case{FFileInfo->DisplaySave, ".txt"},
                          Case{FFileInfo->CsvSave, ".csv"}}) {
        SCOPED_TRACE(c.Extension);
        const fs::path target = Work() / (std::string("fg-gml-5339-45-dem10b-20161001") + c.Extension);
        const std::size_t before = m_boxes.Boxes().size();
        korvale::app::WorkHold hold(korvale::app::HoldPlace::ExportWrite);
        ASSERT_NO_FATAL_FAILURE(ClickItem(c.Item));
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() > 0 || hold.OnHolderThread() > 0; }));
        ASSERT_EQ(hold.OnHolderThread(), 0) << "the export was written on the window's thread";
        EXPECT_TRUE(WindowAnswers(FFileInfo->PageControlBox));
        EXPECT_EQ(m_boxes.Boxes().size(), before) << m_boxes.Texts().toStdString();
        EXPECT_FALSE(fs::exists(target));

        hold.Open();
        ASSERT_TRUE(WaitUntil([&] { return m_boxes.Boxes().size() > before; }));
        EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message")) << m_boxes.Texts().toStdString();
        EXPECT_GT(fs::file_size(target), 1000u);
    }
}

}  // namespace
}  // namespace korvale::test
