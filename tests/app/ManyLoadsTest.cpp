// Many blocks at once: Shift and Ctrl choose several catalogue entries and
// Return loads them all, "すべて読み込む" loads every entry, files and folders
// dropped onto either window are loaded or searched, the progress bar with
// its cancel shows for loads held under way, and a "load all" beyond the
// memory budget says which blocks did not fit.
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QOpenGLWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "app/WorkHold.h"
#include "base/MemoryBudget.h"
#include "block/GridLoad.h"
#include "plot/GLPlot.h"
#include "support/Accessibility.h"
#include "support/DemPeers.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

QStringList TabCaptions()
{
    QStringList captions;
    for (int page = 0; page < FFileInfo->PageControlBox->count(); ++page)
        captions << FFileInfo->PageControlBox->tabText(page);
    return captions;
}

// What the loads of catalogue rows give as captions, in this order.
QStringList CaptionsOfRows(const std::vector<int>& rows)
{
    QStringList captions;
    for (int row : rows) {
        const QTreeWidgetItem* item = FFileInfo->ListViewFI->topLevelItem(row);
        captions << korvale::app::TabCaption(item->text(korvale::app::ColumnBlock), item->text(korvale::app::ColumnRegion));
    }
    return captions;
}

bool AllLoaded()
{
    if (FFileInfo->LoadsRunning() > 0) return false;
    for (int page = 0; page < FFileInfo->PageControlBox->count(); ++page)
        if (FFileInfo->Store().PointCounts[static_cast<std::size_t>(FFileInfo->SlotOfPage(page))] <= 0) return false;
    return true;
}

// A drag of urls entering target and dropped there, as the window system
// delivers them: the drag goes to the first widget up from target that takes
// drops.
void Drop(QWidget* target, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPointF at = QPointF(target->rect().center());
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
}

QUrl UrlOf(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Three sheets and a zip of four 5 m tiles: seven entries, mixed.
class ManyLoadsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            SheetSpec sheet;
            sheet.Block = "53394" + std::to_string(5 + i);
            sheet.RegionUtf8 = std::string("地区").append(std::to_string(i));
            WriteSheet(Work() / std::string("s").append(std::to_string(i)).append(".mem"), sheet);
        }
        Demgen(Work(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00,01,02,03", "--sea", "0", "-o", "."});
        StartApp();
    }
    static korvale::base::MemoryBudget& Budget() { return korvale::base::ProcessMemoryBudget(); }
};

TEST_F(ManyLoadsTest, ShiftAndCtrlChooseSeveralAndReturnLoadsThemInTheCataloguesOrder)
{
    Search();
    QTreeWidget* list = FFileInfo->ListViewFI;
    ASSERT_EQ(list->topLevelItemCount(), 7);
    const auto at = [list](int row) {
        return list->visualItemRect(list->topLevelItem(row)).intersected(list->viewport()->rect()).center();
    };
    // Rows 5, then 1 to 3 with Shift, then 0 with Ctrl: five, chosen out of order.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, at(3));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(5));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, at(0));
    ASSERT_EQ(list->selectedItems().size(), 5);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil(AllLoaded));
    EXPECT_EQ(TabCaptions(), CaptionsOfRows({0, 1, 2, 3, 5}));
    EXPECT_EQ(FFileInfo->PageControlBox->currentIndex(), 4);  // the last one's tab in front
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();

    // A double click loads only the entry clicked, as it selects it alone.
    DoubleClickEntry(6);
    ASSERT_TRUE(WaitUntil([] { return AllLoaded() && FFileInfo->PageControlBox->count() == 6; }));
    EXPECT_EQ(TabCaptions().last(), CaptionsOfRows({6}).front());
}

TEST_F(ManyLoadsTest, LoadAllFromTheCataloguesMenuLoadsEveryEntry)
{
    Search();
    QTreeWidget* list = FFileInfo->ListViewFI;
    ASSERT_EQ(list->topLevelItemCount(), 7);
    RightClick(list->viewport(), QPoint(20, 10));
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->PopupMenuCatalogue->isVisible(); }));
    QMenu* menu = FFileInfo->PopupMenuCatalogue;
    EXPECT_TRUE(FFileInfo->LoadAll->isEnabled());
    EXPECT_EQ(FFileInfo->LoadAll->text(), QStringLiteral("すべて読み込む"));
    const QStringList readable = ReadableTexts(QAccessible::queryAccessibleInterface(menu));
    EXPECT_TRUE(readable.contains(QStringLiteral("すべて読み込む"))) << readable.join(QLatin1Char('|')).toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(FFileInfo->LoadAll).center());
    ASSERT_TRUE(WaitUntil(AllLoaded));
    EXPECT_EQ(TabCaptions(), CaptionsOfRows({0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

// The 3D window is the other place a drop lands; the catalogue and the tab
// pane are where it lands on the main window.
std::vector<QWidget*> DropTargets()
{
    FPlot->show();
    return {FFileInfo->ListViewFI->viewport(), FFileInfo->PageControlBox, FPlot->View()};
}

TEST_F(ManyLoadsTest, AFolderDroppedOnEitherWindowIsSearched)
{
    fs::create_directories(Work() / "one" / "deep");
    fs::create_directories(Work() / "two");
    WriteSheet(Work() / "one" / "deep" / "x.mem");
    WriteSheet(Work() / "two" / "y.mem");
    WriteSheet(Work() / "two" / "z.mem");
    for (QWidget* target : DropTargets()) {
        SCOPED_TRACE(target->objectName().toStdString());
        bool finished = false;
        const auto connection = QObject::connect(FFileInfo, &TFFileInfo::SearchFinished, [&] { finished = true; });
        Drop(target, {UrlOf(Work() / "two")});
        ASSERT_TRUE(WaitUntil([&] { return finished; }));
        ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 2);
        EXPECT_EQ(RowOf("y.mem"), 0);
        // Two folders at once: both, one after the other, in one catalogue.
        finished = false;
        Drop(target, {UrlOf(Work() / "one"), UrlOf(Work() / "two")});
        ASSERT_TRUE(WaitUntil([&] { return finished; }));
        QObject::disconnect(connection);
        ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 3);
        EXPECT_EQ(RowOf("x.mem"), 0);
        EXPECT_EQ(RowOf("z.mem"), 2);
        EXPECT_EQ(FFileInfo->EditSerch->text(), QStringLiteral("3"));
        EXPECT_EQ(FFileInfo->Edit2->text(), QStringLiteral("3"));  // one, one/deep, two
        EXPECT_EQ(FFileInfo->PageControlBox->count(), 0);         // nothing is loaded
    }
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

TEST_F(ManyLoadsTest, AFileDroppedOnEitherWindowIsLoaded)
{
    WriteFileBytes(Work() / "notes.txt", "not elevations\n");
    for (QWidget* target : DropTargets()) {
        SCOPED_TRACE(target->objectName().toStdString());
        const int before = FFileInfo->PageControlBox->count();
        const std::size_t boxesBefore = m_boxes.Boxes().size();
        // A sheet, a zip (each of its tiles), and a file of no kind told in the box.
        Drop(target, {UrlOf(Work() / "s1.mem"), UrlOf(Work() / "FG-GML-5238-74-DEM5A.zip"), UrlOf(Work() / "notes.txt")});
        ASSERT_TRUE(WaitUntil([&] { return AllLoaded() && FFileInfo->PageControlBox->count() == before + 5; }));
        const QStringList captions = TabCaptions().mid(before);
        EXPECT_EQ(captions.front(), QStringLiteral("533946/地区1"));
        EXPECT_EQ(captions.back(), QStringLiteral("52387403/5mメッシュ（標高） 2016-10-01"));
        ASSERT_TRUE(WaitUntil([&] { return m_boxes.Boxes().size() > boxesBefore; }));
        ASSERT_EQ(m_boxes.Boxes().size(), boxesBefore + 1) << m_boxes.Texts().toStdString();
        const QString text = m_boxes.Boxes().back().Text;
        EXPECT_TRUE(text.contains(QStringLiteral("notes.txt: 標高ファイルではありません"))) << text.toStdString();
    }
    EXPECT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 0);  // the catalogue stays what a search made it
}

// No progress showed for long loads, and none could be stopped. The loads
// are held at their reads, so they run as long as the test needs.
TEST_F(ManyLoadsTest, LoadsUnderWayShowTheProgressBarWhoseCancelStopsThem)
{
    Search();
    LoadEntry(0);
    korvale::app::WorkHold hold(korvale::app::HoldPlace::FileRead);
    FFileInfo->ListViewFI->selectAll();
    QTest::keyClick(FFileInfo->ListViewFI, Qt::Key_Return);
    EXPECT_TRUE(FFileInfo->LoadBar->isHidden());  // not before half a second
    ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 7 && FFileInfo->LoadBar->isVisible(); }));
    EXPECT_EQ(FFileInfo->LoadProgressBar->text(), QStringLiteral("0 / 7 ブロック"));
    EXPECT_EQ(FFileInfo->LoadProgressBar->value(), 0);
    const QString readable = ReadableTexts(FindAccessible(FFileInfo->LoadBar)).join(QLatin1Char('\n'));
    EXPECT_TRUE(readable.contains(QStringLiteral("0 / 7 ブロック"))) << readable.toStdString();
    EXPECT_TRUE(readable.contains(QStringLiteral("キャンセル"))) << readable.toStdString();

    // One is let go: it counts when it ends.
    hold.Release(1);
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->LoadsRunning() == 6; }));
    EXPECT_EQ(FFileInfo->LoadProgressBar->text(), QStringLiteral("1 / 7 ブロック"));

    QTest::mouseClick(FFileInfo->CancelLoads, Qt::LeftButton);
    EXPECT_EQ(FFileInfo->LoadsRunning(), 0);
    EXPECT_TRUE(FFileInfo->LoadBar->isHidden());
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 2);  // the blocks loaded stay
    EXPECT_EQ(FFileInfo->LoadMemoryHeld(), Budget().InUse());
    int blocks = 0;
    for (int slot = 0; slot < korvale::block::MaxMeshTabs; ++slot)
        if (FFileInfo->Store().InUse[static_cast<std::size_t>(slot)]) ++blocks;
    EXPECT_EQ(blocks, 2);
    hold.Open();
    EXPECT_TRUE(WindowAnswers(FFileInfo));
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 2);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

// "Load all" of more than the budget holds: what fits loads, and the box
// names each block that did not fit, however many, in as few boxes as the
// queue's looks found them.
TEST_F(ManyLoadsTest, LoadAllBeyondTheBudgetSaysWhichBlocksDidNotFit)
{
    const std::uint64_t total = Budget().Total();
    korvale::block::MeshStore store;
    korvale::block::GridLoad tile(store, 0, {Work() / "FG-GML-5238-74-DEM5A.zip", {"FG-GML-5238-74-00-DEM5A-20161001.xml"}});
    const std::uint64_t need = tile.MemoryNeed();
    Search();
    // Only the tiles (the zip's name comes first): one fits, and once it is
    // loaded its block keeps a share, so the others never do.
    Budget().SetTotal(need);
    QTreeWidget* list = FFileInfo->ListViewFI;
    for (int row = 0; row < 4; ++row) list->topLevelItem(row)->setSelected(true);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->LoadsRunning() == 0; }));
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.Boxes().empty(); }));
    Budget().SetTotal(total);
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 1);
    std::set<std::string> named;
    for (const BoxCatcher::Box& box : m_boxes.Boxes()) {
        EXPECT_TRUE(box.Text.contains(QStringLiteral("を読み込み済みのブロックが使っています"))) << box.Text.toStdString();
        for (const char* entry : {"FG-GML-5238-74-01-DEM5A-20161001.xml", "FG-GML-5238-74-02-DEM5A-20161001.xml",
                                  "FG-GML-5238-74-03-DEM5A-20161001.xml"})
            if (box.Text.contains(QString::fromLatin1(entry))) named.insert(entry);
    }
    EXPECT_EQ(named.size(), 3u) << m_boxes.Texts().toStdString();
    EXPECT_LE(m_boxes.Boxes().size(), 3u);
}

}  // namespace
}  // namespace korvale::test
