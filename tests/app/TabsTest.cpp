// The tabs of the loaded blocks: a new load's tab comes to the front, Ctrl+W
// or the tab's menu closes a tab (its block leaves the scene and the store,
// its memory goes back to the budget, a load still running stops), and the
// keyboard changes tabs wherever the focus is in the window.
#include <algorithm>

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "app/WorkHold.h"
#include "base/MemoryBudget.h"
#include "block/MemoryNeed.h"
#include "plot/GLPlot.h"
#include "support/Accessibility.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;

// Sheets a.mem, b.mem, c.mem side by side, each with a region of its own.
class TabsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        const char* regions[] = {"東地区", "西地区", "南地区"};
        for (int i = 0; i < 3; ++i) {
            SheetSpec sheet;
            sheet.Block = "53394" + std::to_string(5 + i);
            sheet.LowerLeftLongitude = {139, 45 + 7 * i, 30 * (i % 2)};
            sheet.UpperRightLongitude = {139, 52 + 7 * i, 30 * ((i + 1) % 2)};
            sheet.RegionUtf8 = regions[i];
            WriteSheet(Work() / (std::string(1, static_cast<char>('a' + i)) + ".mem"), sheet);
        }
        StartApp();
        Search();
        ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 3);
        FFileInfo->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FFileInfo, GuiWaitMs));
    }
    static korvale::base::MemoryBudget& Budget() { return korvale::base::ProcessMemoryBudget(); }
    static std::uint64_t StoreBytes()
    {
        std::uint64_t bytes = 0;
        for (int slot = 0; slot < korvale::block::MaxMeshTabs; ++slot)
            bytes += korvale::block::StoreBytesOfSlot(FFileInfo->Store(), slot);
        return bytes;
    }
    static int Tabs() { return FFileInfo->PageControlBox->count(); }
    static int FrontSlot() { return FFileInfo->SlotOfPage(FFileInfo->PageControlBox->currentIndex()); }
};

// A new load's tab stayed behind the first: the fields named the new block
// while the tab in front listed the old one.
TEST_F(TabsTest, ANewLoadsTabComesToTheFrontWithoutRaisingItsBlock)
{
    for (int row = 0; row < 3; ++row) {
        LoadEntry(row);
        EXPECT_EQ(FrontSlot(), row);
        EXPECT_EQ(FFileInfo->PageControlBox->currentWidget(), FFileInfo->ListBoxes[static_cast<std::size_t>(row)]->parentWidget());
        EXPECT_EQ(FFileInfo->EditProc->text(), FFileInfo->ListViewFI->topLevelItem(row)->text(korvale::app::ColumnRegion));
        EXPECT_EQ(FFileInfo->Store().SelectedTab, -1);
    }
    // Clicking the tab in front is choosing it.
    QTabBar* bar = FFileInfo->PageControlBox->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(FFileInfo->Store().SelectedTab, 2);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

// No tab could be closed and no block unloaded short of a restart.
TEST_F(TabsTest, CtrlWClosesTheTabInFrontAndFreesItsBlock)
{
    for (int row = 0; row < 3; ++row) LoadEntry(row);
    ASSERT_EQ(Tabs(), 3);
    const std::uint64_t third = korvale::block::StoreBytesOfSlot(FFileInfo->Store(), 2);
    ASSERT_GT(third, 0u);
    EXPECT_EQ(Budget().InUse(), StoreBytes());

    QTest::keyClick(FFileInfo->ListViewFI, Qt::Key_W, Qt::ControlModifier);
    ASSERT_EQ(Tabs(), 2);
    const korvale::block::MeshStore& store = FFileInfo->Store();
    EXPECT_EQ(store.PointCounts[2], 0);
    EXPECT_EQ(store.Points[2], nullptr);
    EXPECT_FALSE(store.InUse[2]);
    EXPECT_EQ(store.LastTab, 1);
    EXPECT_EQ(store.SceneCenterX, store.Centers[1].X);  // the newest block left
    EXPECT_EQ(korvale::block::StoreBytesOfSlot(store, 2), 0u);
    EXPECT_EQ(Budget().InUse(), StoreBytes());
    EXPECT_EQ(FFileInfo->LoadMemoryHeld(), StoreBytes());
    EXPECT_EQ(FFileInfo->ListBoxes[2], nullptr);

    // Its slot is free for the next load, whose tab comes last and in front.
    LoadEntry(0);
    EXPECT_EQ(Tabs(), 3);
    EXPECT_EQ(FrontSlot(), 2);
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(2), FFileInfo->PageControlBox->tabText(0));

    // Ctrl+W again and again: no tab is left, nothing is held.
    for (int left = 3; left > 0; --left) QTest::keyClick(FFileInfo->ListViewFI, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Tabs(), 0);
    EXPECT_EQ(store.LastTab, -1);
    EXPECT_EQ(StoreBytes(), 0u);
    EXPECT_EQ(Budget().InUse(), 0u);
    QTest::keyClick(FFileInfo->ListViewFI, Qt::Key_W, Qt::ControlModifier);  // with none, nothing
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

// The tab's menu closes the tab it was opened on, in front or not; a load
// that is still reading stops there and leaves nothing.
TEST_F(TabsTest, TheTabsMenuClosesItsTabEvenWhileItLoads)
{
    LoadEntry(0);
    std::vector<std::pair<int, bool>> ended;
    QObject::connect(FFileInfo, &TFFileInfo::LoadFinished, [&](int tab, bool ok) { ended.emplace_back(tab, ok); });
    {
        korvale::app::WorkHold hold(korvale::app::HoldPlace::FileRead);
        DoubleClickEntry(1);
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 1; }));
        ASSERT_EQ(Tabs(), 2);
        EXPECT_EQ(FFileInfo->LoadsRunning(), 1);
        EXPECT_GT(Budget().InUse(), StoreBytes());  // the read's share

        // The menu of tab 0, the one behind, then of the loading tab 1.
        for (int page : {0, 0}) {
            QTabBar* bar = FFileInfo->PageControlBox->tabBar();
            RightClick(bar, bar->tabRect(page).center());
            ASSERT_TRUE(WaitUntil([] { return FFileInfo->PopupMenuTab->isVisible(); }));
            QMenu* menu = FFileInfo->PopupMenuTab;
            const QString readable = ReadableTexts(QAccessible::queryAccessibleInterface(menu)).join(QLatin1Char('|'));
            EXPECT_TRUE(readable.contains(QStringLiteral("タブを閉じる"))) << readable.toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(FFileInfo->CloseTab).center());
            ASSERT_TRUE(WaitUntil([&] { return !menu->isVisible(); }));
        }
        EXPECT_EQ(Tabs(), 0);
        EXPECT_EQ(FFileInfo->LoadsRunning(), 0);
        EXPECT_EQ(Budget().InUse(), 0u);
        EXPECT_EQ(FFileInfo->Store().LastTab, -1);
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0], std::make_pair(1, false));
    }
    // The read goes on to its end on its own thread; nobody hears of it.
    EXPECT_TRUE(WindowAnswers(FFileInfo));
    QTest::qWait(50);
    EXPECT_EQ(Tabs(), 0);
    EXPECT_EQ(ended.size(), 1u);
    LoadEntry(2);
    EXPECT_EQ(Tabs(), 1);
    EXPECT_GT(FFileInfo->Store().PointCounts[0], 0);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

// An export reads its block on the export thread: a tab closed while the
// file is written keeps its block in the store until the file is whole, and
// only then frees it.
TEST_F(TabsTest, ATabClosedWhileItsExportIsWrittenFreesItsBlockAfterwards)
{
    LoadEntry(0);
    QListView* list = FFileInfo->ListBoxes[0];
    {
        korvale::app::WorkHold hold(korvale::app::HoldPlace::ExportWrite);
        RightClick(list->viewport(), QPoint(20, 20));
        QMenu* menu = FFileInfo->PopupMenu;
        ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(FFileInfo->CsvSave).center());
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 1; }));
        QTest::keyClick(FFileInfo->ListViewFI, Qt::Key_W, Qt::ControlModifier);
        EXPECT_EQ(Tabs(), 0);
        EXPECT_TRUE(FFileInfo->Store().InUse[0]);  // still read by the export
        // Its slot is not given to another load meanwhile.
        LoadEntry(1);
        EXPECT_EQ(FFileInfo->NewestSlot(), 1);
    }
    ASSERT_TRUE(WaitUntil([] { return !FFileInfo->Store().InUse[0]; }));
    EXPECT_EQ(FFileInfo->Store().Points[0], nullptr);
    EXPECT_EQ(Budget().InUse(), StoreBytes());
    ASSERT_TRUE(WaitUntil([&] { return !m_boxes.Boxes().empty(); }));
    EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Message")) << m_boxes.Texts().toStdString();
    const std::string csv = ReadFileBytes(Work() / "a.csv");
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 4 * 200);
    EXPECT_EQ(csv.substr(0, 12), "00000,00000,");
}

// The keyboard did not change tabs: now Ctrl+Tab and Ctrl+PageDown go to the
// next (after the last, the first), Ctrl+Shift+Tab and Ctrl+PageUp to the
// previous, from the listing or the catalogue alike; the tab so chosen is
// raised as a click would raise it.
TEST_F(TabsTest, TheKeyboardChangesTabs)
{
    for (int row = 0; row < 3; ++row) LoadEntry(row);
    struct Case {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Step;
    };
    const Case cases[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    for (QWidget* focus : {static_cast<QWidget*>(FFileInfo->ListViewFI), static_cast<QWidget*>(FFileInfo->ListBoxes[2])}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(focus->objectName().toStdString() + " key " + std::to_string(c.Key));
            const int before = FFileInfo->PageControlBox->currentIndex();
            QTest::keyClick(focus, c.Key, c.Modifiers);
            const int after = (before + c.Step + 3) % 3;
            EXPECT_EQ(FFileInfo->PageControlBox->currentIndex(), after);
            EXPECT_EQ(FFileInfo->Store().SelectedTab, FFileInfo->SlotOfPage(after));
        }
        // From the last tab onwards to the first.
        FFileInfo->PageControlBox->setCurrentIndex(2);
        QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(FFileInfo->PageControlBox->currentIndex(), 0);
    }
}

}  // namespace
}  // namespace korvale::test
