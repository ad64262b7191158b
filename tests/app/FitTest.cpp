// How the windows fit the screen they are on: both within its available
// area, every panel at least its least size and inside its window, the 3D
// window's message bar in sight, the catalogue's 地域名 and ファイル columns
// showing their texts whole (with tooltips), and the empty catalogue saying
// what to press. Built twice: into app_tests, on the suite's display, and
// alone as app_screen_tests, which runs on a 1366 x 768 screen of its own
// (scripts/at-screen.sh).
#include <string>
#include <vector>

#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "app/ScreenFit.h"
#include "plot/GLPlot.h"
#include "support/Accessibility.h"
#include "support/DemPeers.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;
using korvale::app::ColumnPath;
using korvale::app::ColumnRegion;

TEST(FrameWithinTest, AFrameIsMovedInThenCutToTheAvailableArea)
{
    const QRect available(0, 24, 1366, 744);  // 1366 x 768 below a 24-pixel panel
    struct Case {
        const char* What;
        QRect Frame;
        QSize Least;
        QRect Fitted;
    };
    const Case cases[] = {
        {"within: left as it is", {100, 100, 600, 500}, {200, 200}, {100, 100, 600, 500}},
        {"past the bottom: moved up", {687, 300, 679, 752}, {200, 200}, {687, 24, 679, 744}},
        {"past the bottom, lower than the area: moved up whole", {0, 400, 687, 500}, {200, 200}, {0, 268, 687, 500}},
        {"above the area: moved down", {0, 0, 687, 500}, {200, 200}, {0, 24, 687, 500}},
        {"past the right edge: moved left", {1000, 24, 679, 500}, {200, 200}, {687, 24, 679, 500}},
        {"taller and wider: cut", {-50, -50, 1500, 900}, {200, 200}, {0, 24, 1366, 744}},
        {"its least size wins over the area", {0, 24, 687, 900}, {200, 800}, {0, 24, 687, 800}},
    };
    for (const Case& c : cases) EXPECT_EQ(korvale::app::FrameWithin(c.Frame, available, c.Least), c.Fitted) << c.What;
}

// What the windows show, in sight: a tile loose and the same tile in a zip,
// and a sheet, searched and loaded.
class FitTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        Demgen(Work(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00,01", "--sea", "0", "-o", "."});
        fs::create_directory(Work() / "loose");
        Demgen(Work() / "loose", {"tile", "--product", "DEM5A", "--code", "52387400", "-o", "FG-GML-5238-74-00-DEM5A-20161001.xml"});
        SheetSpec sheet;
        sheet.RegionUtf8 = "とても長い地域の名前";  // 20 bytes in CP932
        WriteSheet(Work() / "533945.mem", sheet);
    }
    static QRect Available(const QWidget* window) { return window->screen()->availableGeometry(); }
};

// Whether widget or a widget it lies in, up to window, has a fixed size in
// that direction (the search bar's 35 pixels, the load bar's 32): there the
// layout's sizes are the window's own, not a squeeze.
bool FixedOnTheWay(const QWidget* widget, const QWidget* window, Qt::Orientation direction)
{
    for (; widget && widget != window; widget = widget->parentWidget()) {
        const bool fixed = direction == Qt::Horizontal ? widget->minimumWidth() == widget->maximumWidth()
                                                       : widget->minimumHeight() == widget->maximumHeight();
        if (fixed) return true;
    }
    return false;
}

// Every named panel and control of the window lies inside it and inside the
// widget that holds it, and where the layout sizes it, it has at least its
// least size: none is squeezed or cut out of sight.
void ExpectNothingClipped(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_"))) continue;
        if (!widget->isVisibleTo(window)) continue;
        SCOPED_TRACE(widget->objectName().toStdString());
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window->rect().contains(inWindow))
            << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << " x " << inWindow.height();
        if (const QWidget* holder = widget->parentWidget(); holder && holder != window && !widget->isWindow()) {
            EXPECT_TRUE(holder->rect().contains(widget->geometry()));
        }
        const QSize least = widget->minimumSizeHint();
        if (!least.isValid()) continue;
        if (!FixedOnTheWay(widget, window, Qt::Horizontal)) {
            EXPECT_GE(widget->width(), least.width());
        }
        if (!FixedOnTheWay(widget, window, Qt::Vertical)) {
            EXPECT_GE(widget->height(), least.height());
        }
    }
}

TEST_F(FitTest, BothWindowsFitTheScreenAndNoPanelOrColumnIsClipped)
{
    StartApp();
    Search();
    ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 4);
    LoadEntry(RowOf("533945.mem"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, GuiWaitMs));
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    QTest::qWait(50);  // whatever the window system still reports

    for (QWidget* window : {static_cast<QWidget*>(FFileInfo), static_cast<QWidget*>(FPlot)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_TRUE(Available(window).contains(window->frameGeometry()))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << " x " << window->frameGeometry().height();
        ExpectNothingClipped(window);
    }
    // The 3D window's message bar, the pick report's place, is on screen.
    const QRect message(FPlot->StatusBarMsg->mapToGlobal(QPoint(0, 0)), FPlot->StatusBarMsg->size());
    EXPECT_TRUE(FPlot->StatusBarMsg->isVisible());
    EXPECT_TRUE(Available(FPlot).contains(message));

    // 地域名 and ファイル show each text whole, and say it in a tooltip too;
    // the loose tile and the same tile in the zip are told apart by their file.
    QTreeWidget* list = FFileInfo->ListViewFI;
    QStringList files;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        for (int column : {ColumnRegion, ColumnPath}) {
            EXPECT_GE(list->columnWidth(column), list->sizeHintForIndex(list->indexFromItem(item, column)).width())
                << item->text(column).toStdString();
            EXPECT_EQ(item->toolTip(column), item->text(column));
        }
        files << item->text(ColumnPath);
    }
    EXPECT_TRUE(files.contains(QString::fromStdString((Work() / "FG-GML-5238-74-DEM5A.zip").string()) +
                               QStringLiteral("/FG-GML-5238-74-00-DEM5A-20161001.xml")));
    EXPECT_TRUE(files.contains(QString::fromStdString((Work() / "loose" / "FG-GML-5238-74-00-DEM5A-20161001.xml").string())));
    EXPECT_TRUE(list->headerItem()->text(ColumnRegion) == QStringLiteral("地域名"));
}

// The 3D window stood as tall as the main window from its top, so with the
// main window low on the screen it ran past the bottom and hid its message
// bar; shown, it is moved up into the available area.
TEST_F(FitTest, TheThreeDWindowBesideALowMainWindowStaysOnScreen)
{
    StartApp();
    const QRect available = Available(FFileInfo);
    FFileInfo->move(available.left(), available.bottom() - 300);
    ASSERT_TRUE(WaitUntil([&] { return FFileInfo->frameGeometry().top() == available.bottom() - 300; }));
    FPlot->PlaceBeside(FFileInfo->frameGeometry());
    ASSERT_GT(FPlot->frameGeometry().bottom(), available.bottom());  // as placed, hidden
    Search();
    LoadEntry(RowOf("533945.mem"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, GuiWaitMs));
    EXPECT_TRUE(WaitUntil([&] { return available.contains(FPlot->frameGeometry()); }))
        << FPlot->frameGeometry().y() << " + " << FPlot->frameGeometry().height();
    const QRect message(FPlot->StatusBarMsg->mapToGlobal(QPoint(0, 0)), FPlot->StatusBarMsg->size());
    EXPECT_TRUE(available.contains(message));
}

// The catalogue was empty at start with nothing saying to press 検索.
TEST_F(FitTest, TheEmptyCatalogueSaysToPressSearch)
{
    fs::create_directory(Work() / "empty");
    StartApp();
    const QLabel* hint = FFileInfo->CatalogueHint;
    ASSERT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(QStringLiteral("「検索」を押す"))) << hint->text().toStdString();
    EXPECT_TRUE(FFileInfo->ListViewFI->viewport()->rect().contains(hint->geometry()));
    const QString readable = ReadableTexts(FindAccessible(FFileInfo->ListViewFI)).join(QLatin1Char('\n'));
    EXPECT_TRUE(readable.contains(hint->text())) << readable.toStdString();

    Search();
    EXPECT_FALSE(hint->isVisible());
    EnterDirectory(QStringLiteral("empty"));
    Search();  // finds nothing: the warning, and the hint again
    EXPECT_TRUE(hint->isVisible());
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
}

}  // namespace
}  // namespace korvale::test
