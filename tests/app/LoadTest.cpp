// Loading a catalogue entry into a tab and into the 3D window: the listing,
// the counters, picking, choosing a tab, loading from the keyboard, concurrent
// loads, failures and the store's capacity.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QOpenGLWidget>
#include <QProxyStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "app/ListingModel.h"
#include "app/WorkHold.h"
#include "app/platform/Text.h"
#include "base/Utf8Path.h"
#include "block/GridLoad.h"
#include "block/Listing.h"
#include "block/MeshScene.h"
#include "block/scene/SceneFrame.h"
#include "mesh/MeshLoader.h"
#include "plot/GLPlot.h"
#include "plot/Picking.h"
#include "plotfixture/PlotWindowFixture.h"
#include "support/DemPeers.h"
#include "support/RunProgram.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;
using korvale::block::MeshPoint;

// A block of 4 rows whose grid points lie about 40 units (400 m) apart, so
// each shows on screen several pixels from the next.
SheetSpec WideSheet(const std::string& block, int longitudeDegrees)
{
    SheetSpec sheet;
    sheet.Block = block;
    sheet.LowerLeftLatitude = {35, 0, 0};
    sheet.UpperRightLatitude = {35, 0, 52};
    sheet.LowerLeftLongitude = {longitudeDegrees, 0, 0};
    sheet.UpperRightLongitude = {longitudeDegrees, 53, 0};
    sheet.RowCount = 4;
    sheet.Height = [](int, int) { return 500; };
    return sheet;
}

// Where a point of tab's block shows in the drawing area, placed in the
// scene's frame: client pixel, y from the top.
QPoint ScreenOf(const MeshPoint& stored, float lift = 0.0f, int tab = 0)
{
    using namespace korvale::plot;
    korvale::block::SceneFrame scene;
    scene.Update(FFileInfo->Store());
    const korvale::block::PlaneXZ placed = scene.Of(tab).Apply(stored.x, stored.z);
    const MeshPoint p{static_cast<float>(placed.X), stored.y, static_cast<float>(placed.Z)};
    const CameraState& c = FPlot->Camera();
    const Mat4 clip = Multiply(Perspective(c.FieldOfView, FPlot->Aspect(), c.NearPlane, c.FarPlane),
                               LookAt(c.Eye.x, c.Eye.y, c.Eye.z, c.Center.x, c.Center.y, c.Center.z,
                                      c.Up.x, c.Up.y, c.Up.z));
    const double v[4] = {p.x, p.y + lift, p.z, 1.0};
    double out[4] = {0, 0, 0, 0};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) out[row] += clip[static_cast<std::size_t>(col * 4 + row)] * v[col];
    const auto& vp = FPlot->Viewport();
    const double ratio = FPlot->View()->devicePixelRatioF();
    const double x = vp[0] + (out[0] / out[3] + 1.0) * 0.5 * vp[2];
    const double y = vp[3] - (vp[1] + (out[1] / out[3] + 1.0) * 0.5 * vp[3]);
    return QPoint(static_cast<int>(std::floor(x / ratio)), static_cast<int>(std::floor(y / ratio)));
}

bool LitAround(const QImage& frame, QPoint at)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = at + QPoint(dx, dy);
            if (frame.rect().contains(p) && (frame.pixel(p) & 0xFFFFFFu) != 0) return true;
        }
    return false;
}

QImage Frame()
{
    FPlot->Redraw();
    QTest::qWait(50);
    return FPlot->View()->grabFramebuffer();
}

// The first load frames its whole block, here a strip 80 km wide; the checks
// that follow need its points several pixels apart, as seen from about 1.5 km
// away: Page Up brings the eye nearer, Up lowers it to about 45 degrees.
void LookFromCloseBy()
{
    while (FPlot->Camera().Radius > 1500.0) QTest::keyClick(FPlot->View(), Qt::Key_PageUp);
    while (FPlot->Camera().Omega > 0.8) QTest::keyClick(FPlot->View(), Qt::Key_Up);
}

const MeshPoint& PointOf(int tab, int row, int column)
{
    return FFileInfo->Store().Points[static_cast<std::size_t>(tab)][static_cast<std::size_t>(row * 200 + column)];
}

class LoadTest : public AppTest {
protected:
    // Starts with a catalogue of four files whose loads fail and one that
    // loads, in this order: empty.mem (no line), gone.mem (removed after the
    // search), good.mem, short.mem (2 of its 5 data lines) and zero.mem (no
    // rows). Each but the empty one has a region name of its own.
    void StartWithFailingSheets();
};

void LoadTest::StartWithFailingSheets()
{
    const fs::path dir = fs::current_path();
    WriteFileBytes(dir / "empty.mem", "");
    SheetSpec gone;
    gone.RegionUtf8 = "消えた地区";
    WriteSheet(dir / "gone.mem", gone);
    SheetSpec good;
    good.RegionUtf8 = "良い地区";
    WriteSheet(dir / "good.mem", good);
    SheetSpec missing;
    missing.RegionUtf8 = "短い地区";
    missing.RowCount = 5;
    missing.DataLines = 2;
    WriteSheet(dir / "short.mem", missing);
    SheetSpec zero;
    zero.RegionUtf8 = "零の地区";
    zero.RowCount = 0;
    WriteSheet(dir / "zero.mem", zero);
    StartApp();
    Search();
    ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 5);
    fs::remove(dir / "gone.mem");
}

TEST_F(LoadTest, LoadFillsTheTabTheCountersAndThePlotWindow)
{
    SheetSpec sheet;
    sheet.RowCount = 150;
    sheet.RegionUtf8 = "千代田区";
    WriteSheet(Work() / "a.mem", sheet);
    StartApp();
    Search();
    LoadEntry(0);

    ASSERT_EQ(FFileInfo->PageControlBox->count(), 1);
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(0), QStringLiteral("533945/千代田区"));
    EXPECT_TRUE(FPlot->isVisible());
    const auto& store = FFileInfo->Store();
    EXPECT_EQ(store.LastTab, 0);
    EXPECT_EQ(store.SelectedTab, -1);
    EXPECT_EQ(store.PointCounts[0], 30000);
    EXPECT_EQ(store.FileNames[0], (fs::current_path() / "a.mem").string());
    EXPECT_EQ(FFileInfo->EditCount->text(), QStringLiteral("30000"));
    EXPECT_EQ(FFileInfo->EditProc->text(), QStringLiteral("千代田区") + QString(12, QLatin1Char(' ')));

    const korvale::app::ListingModel* listing = FFileInfo->Listing(0);
    ASSERT_EQ(listing->rowCount(), 8 + 150 * 200);
    EXPECT_EQ(FFileInfo->ListBoxes[0]->model(), listing);
    EXPECT_EQ(listing->Line(0), QStringLiteral("日本測地系基準点[9]"));
    EXPECT_EQ(listing->Line(1), QString());
    EXPECT_TRUE(listing->Line(2).startsWith(QStringLiteral("地図から見た左下 緯度:[035.40:00] 経度:[139.45:00]")));
    EXPECT_EQ(listing->Line(7), QStringLiteral("ROW / COL  - [緯度                 経度                 高さ              ]"));
    EXPECT_EQ(listing->Line(8).toStdString(), korvale::block::ListingLine(PointOf(0, 0, 0), 150, 1));
    EXPECT_TRUE(listing->Line(8).startsWith(QStringLiteral("00150/00001 - [")));
    EXPECT_TRUE(listing->Line(8 + 30000 - 1).startsWith(QStringLiteral("00001/00200 - [")));
    EXPECT_FLOAT_EQ(PointOf(0, 149, 199).y, (100 * 149 + 199) * 0.01f);

    // Only a finished load offers the save menu.
    QListView* list = FFileInfo->ListBoxes[0];
    EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(list->toolTip(), QStringLiteral("右クリックでデータセーブメニューが表示されます"));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

TEST_F(LoadTest, TheFirstLoadFramesItsBlockAndLaterLoadsLookAtTheNewest)
{
    WriteSheet(Work() / "a.mem", WideSheet("533900", 139));
    WriteSheet(Work() / "b.mem", WideSheet("533901", 140));
    StartApp();
    Search();
    LoadEntry(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    const auto& store = FFileInfo->Store();
    for (const MeshPoint& corner : store.Outlines[0])
        EXPECT_TRUE(FPlot->View()->rect().contains(ScreenOf(corner))) << corner.x << " " << corner.z;

    // The newest block's center, as the scene places it among the others.
    LoadEntry(1);
    korvale::block::SceneFrame frame;
    frame.Update(store);
    const korvale::block::PlaneXZ center = korvale::block::PlacedCenter(store, frame, 1);
    EXPECT_EQ(FPlot->Camera().Center.x, center.X);
    EXPECT_EQ(FPlot->Camera().Center.z, center.Z);
    const auto& newest = store.Outlines[1];
    EXPECT_NEAR(store.SceneCenterX, (newest[0].x + newest[2].x) * 0.5, 1.0);
}

TEST_F(LoadTest, PointerOverAPointReportsIt)
{
    WriteSheet(Work() / "w.mem", WideSheet("533900", 139));
    StartApp();
    Search();
    LoadEntry(0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    LookFromCloseBy();
    Frame();

    constexpr int Row = 2, Column = 101;
    const MeshPoint& p = PointOf(0, Row, Column);
    const QPoint at = ScreenOf(p);
    ASSERT_TRUE(FPlot->View()->rect().contains(at));
    korvale::test::SendMouse(FPlot->View(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    const std::string report = korvale::block::PickReport(FFileInfo->PageControlBox->tabText(0).toStdString(),
                                                         korvale::block::ViewOfSlot(FFileInfo->Store(), 0),
                                                         Row * 200 + Column);
    EXPECT_TRUE(WaitUntil([&] { return FPlot->StatusBarMsg->PanelText(0) == QString::fromStdString(report); }))
        << FPlot->StatusBarMsg->PanelText(0).toStdString();
    EXPECT_TRUE(FPlot->StatusBarMsg->PanelText(0).contains(QStringLiteral("プロット番号 %1").arg(Row * 200 + Column)));

    // Away from every point: the empty text.
    korvale::test::SendMouse(FPlot->View(), QEvent::MouseMove, QPoint(2, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(WaitUntil([] { return FPlot->StatusBarMsg->PanelText(0).isEmpty(); }));
}

TEST_F(LoadTest, ChoosingATabRaisesItsBlockAndALoadResetsTheChoice)
{
    WriteSheet(Work() / "a.mem", WideSheet("533900", 138));
    WriteSheet(Work() / "b.mem", WideSheet("533901", 139));
    StartApp();
    Search();
    LoadEntry(0);
    LoadEntry(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    // The newest tab is in front, its block not raised until it is chosen.
    EXPECT_EQ(FFileInfo->PageControlBox->currentIndex(), 1);
    EXPECT_EQ(FFileInfo->Store().SelectedTab, -1);
    LookFromCloseBy();

    // The camera looks at the newest block, tab 1.
    const MeshPoint& p = PointOf(1, 2, 100);
    const QPoint flat = ScreenOf(p, 0.0f, 1);
    const QPoint raised = ScreenOf(p, korvale::block::SelectedLift, 1);
    ASSERT_GT(flat.y() - raised.y(), 4);
    QImage frame = Frame();
    EXPECT_TRUE(LitAround(frame, flat));
    EXPECT_FALSE(LitAround(frame, raised));

    QTabBar* bar = FFileInfo->PageControlBox->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(FFileInfo->Store().SelectedTab, 1);
    frame = Frame();
    EXPECT_FALSE(LitAround(frame, flat));
    EXPECT_TRUE(LitAround(frame, raised));

    LoadEntry(0);
    EXPECT_EQ(FFileInfo->Store().SelectedTab, -1);
    EXPECT_EQ(FFileInfo->Store().LastTab, 2);
}

// The points a load gives when nothing else runs.
std::unique_ptr<korvale::block::MeshStore> LoadAlone(const fs::path& path)
{
    auto store = std::make_unique<korvale::block::MeshStore>();
    korvale::mesh::MeshLoad load(*store, 0, korvale::base::Utf8OfPath(path));
    load.Start();
    while (load.ConvertNextRow()) {
    }
    return store;
}

bool SamePoints(const korvale::block::MeshStore& a, int tabA, const korvale::block::MeshStore& b, int tabB)
{
    const auto i = static_cast<std::size_t>(tabA), j = static_cast<std::size_t>(tabB);
    return a.PointCounts[i] == b.PointCounts[j] && a.ConvertedCounts[i] == b.ConvertedCounts[j] &&
           std::memcmp(a.Points[i].get(), b.Points[j].get(),
                       sizeof(MeshPoint) * static_cast<std::size_t>(a.PointCounts[i])) == 0;
}

TEST_F(LoadTest, LoadsAndASearchMeanwhileDoNotDisturbEachOther)
{
    SheetSpec big;
    big.RowCount = 200;
    WriteSheet(Work() / "a.mem", big);
    SheetSpec other;
    other.Block = "533946";
    other.LowerLeftLongitude = {139, 52, 30};
    other.UpperRightLongitude = {140, 0, 0};
    other.RowCount = 100;
    other.Height = [](int row, int column) { return 3000 - row - column; };
    WriteSheet(Work() / "b.mem", other);
    StartApp();
    FFileInfo->SetSliceRowLimit(2);  // many slices each, taken in turns
    Search();

    // Both loads are held before their reads, the second started after a
    // search has rebuilt the catalogue under the first; let go, they read
    // and convert side by side.
    std::vector<int> ended;
    QObject::connect(FFileInfo, &TFFileInfo::LoadFinished, [&](int tab, bool) { ended.push_back(tab); });
    {
        korvale::app::WorkHold hold(korvale::app::HoldPlace::FileRead);
        DoubleClickEntry(0);
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 1; }));
        Search();
        DoubleClickEntry(1);
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 2; }));
        EXPECT_EQ(FFileInfo->LoadsRunning(), 2);
        EXPECT_TRUE(ended.empty());
    }
    EXPECT_TRUE(WaitUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(FFileInfo->LoadsRunning(), 0);

    EXPECT_EQ(FFileInfo->Store().LastTab, 1);
    EXPECT_TRUE(SamePoints(FFileInfo->Store(), 0, *LoadAlone(Work() / "a.mem"), 0));
    EXPECT_TRUE(SamePoints(FFileInfo->Store(), 1, *LoadAlone(Work() / "b.mem"), 0));
    EXPECT_EQ(FFileInfo->Listing(0)->rowCount(), 8 + 200 * 200);
    EXPECT_EQ(FFileInfo->Listing(1)->rowCount(), 8 + 100 * 200);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

// A broken XML DEM tile whose metadata reads (so the catalogue lists it).
void WriteBrokenTile(const fs::path& dir)
{
    Demgen(dir, {"tile", "--product", "DEM5A", "--code", "52387400", "-o", "t.xml"});
    std::string xml = ReadFileBytes(dir / "t.xml");
    fs::remove(dir / "t.xml");
    xml.insert(xml.find("</gml:tupleList>"), "地表面,12.5\n地表面,12.5\n");  // more tuples than cells
    WriteFileBytes(dir / "FG-GML-5238-74-00-DEM5A-20161001.xml", xml);
}

#ifndef _WIN32
// A failed load left an empty tab behind, and where it had read the corners an
// outline in the 3D window; a truncated sheet's tab also told of rows left
// out. Now each failure is told in the box and leaves no tab, an empty slot
// and nothing to draw; the good load after them takes slot 0 and the 3D
// window shows what a session that loads only it shows.
TEST_F(LoadTest, AFailedLoadLeavesNoTabAndNothingInTheScene)
{
    const fs::path w = fs::current_path();
    SheetSpec good = WideSheet("533900", 139);
    good.RegionUtf8 = "良い地区";
    WriteSheet(w / "good.mem", good);
    // Truncated: 2 of its 5 data lines. Its outline lies inside the good
    // sheet's, where the view of the good one shows it.
    SheetSpec truncated = good;
    truncated.Block = "533901";
    truncated.RegionUtf8 = "短い地区";
    truncated.LowerLeftLatitude = {35, 0, 13};
    truncated.UpperRightLatitude = {35, 0, 39};
    truncated.LowerLeftLongitude = {139, 10, 0};
    truncated.UpperRightLongitude = {139, 40, 0};
    truncated.RowCount = 5;
    truncated.DataLines = 2;
    WriteSheet(w / "short.mem", truncated);
    SheetSpec zero = good;
    zero.RowCount = 0;
    WriteSheet(w / "zero.mem", zero);
    WriteFileBytes(w / "empty.mem", "");
    WriteSheet(w / "gone.mem");
    WriteSheet(w / "fifo.mem");
    WriteBrokenTile(w);
    StartApp();
    Search();
    ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 7);
    // Between the search and the load: one file deleted, one replaced by a FIFO.
    fs::remove(w / "gone.mem");
    fs::remove(w / "fifo.mem");
    ASSERT_EQ(mkfifo((w / "fifo.mem").c_str(), 0600), 0);
    const FifoRelease release(w / "fifo.mem");

    struct Case {
        const char* File;
        const char* Reason;  // what the box says after the path
    };
    const Case cases[] = {
        {"short.mem", "5 行目がありません。ヘッダは 5 行のデータを示していますが、ファイルには 2 行しかありません"},
        {"zero.mem", "ヘッダの示すグリッド行数が 0 です（位置 142）。ブロックには 1 から 999 行が必要です"},
        {"empty.mem", "ファイルに行がひとつもありません（ヘッダもありません）"},
        {"gone.mem", "ファイルを開けません: そのようなファイルやディレクトリはありません"},
        {"fifo.mem", "通常のファイルではありません"},
        {"FG-GML-5238-74-00-DEM5A-20161001.xml", "数値標高モデルとして読めません（"},
    };
    const auto& store = FFileInfo->Store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const std::size_t before = m_boxes.Boxes().size();
        LoadEntry(RowOf(c.File));
        ASSERT_EQ(m_boxes.Boxes().size(), before + 1);
        EXPECT_EQ(m_boxes.Boxes().back().Caption, QStringLiteral("Korvale"));
        EXPECT_TRUE(m_boxes.Boxes().back().Text.startsWith(QString::fromStdString((w / c.File).string() + ": " + c.Reason)))
            << m_boxes.Boxes().back().Text.toStdString();

        EXPECT_EQ(FFileInfo->PageControlBox->count(), 0);
        EXPECT_EQ(FFileInfo->NewestSlot(), 0);
        EXPECT_EQ(store.LastTab, -1);
        EXPECT_EQ(store.SelectedTab, -1);
        EXPECT_EQ(store.SceneCenterX, 0.0);
        EXPECT_EQ(store.SceneCenterZ, 0.0);
        EXPECT_FALSE(store.Points[0]);
        EXPECT_EQ(store.PointCounts[0], 0);
        EXPECT_EQ(store.ConvertedCounts[0], 0);
        EXPECT_TRUE(store.FileNames[0].empty());
        for (const MeshPoint& corner : store.Outlines[0]) EXPECT_TRUE(corner.x == 0.0f && corner.z == 0.0f);
        EXPECT_FALSE(korvale::block::DrawnBounds(store).has_value());
        EXPECT_EQ(FFileInfo->ListBoxes[0], nullptr);
        EXPECT_EQ(FFileInfo->Notices[0], nullptr);
        EXPECT_EQ(FFileInfo->Listing(0), nullptr);
        EXPECT_EQ(FFileInfo->LoadsRunning(), 0);
    }

    const std::size_t boxes = m_boxes.Boxes().size();
    LoadEntry(RowOf("good.mem"));
    EXPECT_EQ(m_boxes.Boxes().size(), boxes) << m_boxes.Texts().toStdString();
    ASSERT_EQ(FFileInfo->PageControlBox->count(), 1);
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(0), QStringLiteral("533900/良い地区"));
    EXPECT_EQ(FFileInfo->SlotOfPage(0), 0);
    EXPECT_EQ(store.LastTab, 0);
    EXPECT_EQ(store.PointCounts[0], 4 * 200);
    EXPECT_EQ(FFileInfo->Listing(0)->rowCount(), 8 + 4 * 200);
    EXPECT_EQ(FFileInfo->ListBoxes[0]->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_TRUE(FFileInfo->Notices[0]->isHidden());
    EXPECT_TRUE(SamePoints(store, 0, *LoadAlone(w / "good.mem"), 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    const QImage shown = Frame();

    // A session that loads only the good sheet.
    StopApp();
    StartApp();
    Search();
    LoadEntry(RowOf("good.mem"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    EXPECT_TRUE(Frame() == shown) << "the 3D window shows more than the good sheet";
}
#endif

// A failed load puts back the scene center and the choice of a tab as they
// would be without it, after others in tabs and beside a newer load; its slot
// is the next load's, whose tab comes last.
TEST_F(LoadTest, AFailedLoadPutsBackTheCenterAndTheChoiceAndFreesItsSlot)
{
    const fs::path w = fs::current_path();
    WriteSheet(w / "a.mem", WideSheet("533900", 138));
    WriteSheet(w / "b.mem", WideSheet("533901", 139));
    WriteSheet(w / "c.mem", WideSheet("533902", 140));
    SheetSpec truncated = WideSheet("533903", 141);
    truncated.DataLines = 1;
    WriteSheet(w / "short.mem", truncated);
    WriteSheet(w / "gone.mem", WideSheet("533904", 142));
    StartApp();
    Search();
    fs::remove(w / "gone.mem");
    const auto& store = FFileInfo->Store();
    const auto chooseTab = [](int page) {
        QTabBar* bar = FFileInfo->PageControlBox->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
    };

    LoadEntry(RowOf("a.mem"));
    LoadEntry(RowOf("b.mem"));
    chooseTab(1);
    ASSERT_EQ(store.SelectedTab, 1);
    const double centerX = store.SceneCenterX, centerZ = store.SceneCenterZ;  // b's
    LoadEntry(RowOf("short.mem"));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 2);
    EXPECT_EQ(FFileInfo->PageControlBox->currentIndex(), 1);
    EXPECT_EQ(store.SelectedTab, 1);  // b is still raised
    EXPECT_EQ(store.SceneCenterX, centerX);
    EXPECT_EQ(store.SceneCenterZ, centerZ);
    EXPECT_EQ(store.LastTab, 1);
    EXPECT_FALSE(store.Points[2]);

    // The next load takes slot 2 and resets the choice, as a load does.
    LoadEntry(RowOf("c.mem"));
    EXPECT_EQ(FFileInfo->NewestSlot(), 2);
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(2), QStringLiteral("533902/テスト地区"));
    EXPECT_EQ(store.SelectedTab, -1);
    EXPECT_EQ(store.LastTab, 2);
    EXPECT_NE(store.SceneCenterX, centerX);
    EXPECT_TRUE(SamePoints(store, 2, *LoadAlone(w / "c.mem"), 0));

    // gone.mem (slot 3) fails after b.mem's second load (slot 4) is in its tab.
    {
        korvale::app::WorkHold hold(korvale::app::HoldPlace::FileRead);
        DoubleClickEntry(RowOf("gone.mem"));
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 1; }));
        std::vector<int> ended;
        const auto connection = QObject::connect(FFileInfo, &TFFileInfo::LoadFinished,
                                                 [&ended](int tab, bool) { ended.push_back(tab); });
        DoubleClickEntry(RowOf("b.mem"));
        EXPECT_TRUE(WaitUntil([&] { return hold.Held() == 2; }));
        hold.Release(2);
        EXPECT_TRUE(WaitUntil([&] { return ended == std::vector<int>{4}; }));
        QObject::disconnect(connection);
    }
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->LoadsRunning() == 0; }));
    ASSERT_EQ(m_boxes.Boxes().size(), 2u);
    EXPECT_EQ(m_boxes.Boxes().back().Text.toStdString(),
              (w / "gone.mem").string() + ": ファイルを開けません: そのようなファイルやディレクトリはありません");
    ASSERT_EQ(FFileInfo->PageControlBox->count(), 4);
    EXPECT_EQ(FFileInfo->SlotOfPage(3), 4);
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(3), QStringLiteral("533901/テスト地区"));
    EXPECT_EQ(store.LastTab, 4);
    EXPECT_EQ(store.SelectedTab, -1);
    EXPECT_EQ(FFileInfo->ListBoxes[3], nullptr);
    const auto& newest = store.Outlines[4];  // b's second load set the center
    EXPECT_NEAR(store.SceneCenterX, (newest[0].x + newest[2].x) * 0.5, 1.0);

    // Slot 3 is free again: the next load takes it, in the last tab, and a
    // click on that tab raises it.
    LoadEntry(RowOf("a.mem"));
    EXPECT_EQ(FFileInfo->NewestSlot(), 3);
    ASSERT_EQ(FFileInfo->PageControlBox->count(), 5);
    EXPECT_EQ(FFileInfo->SlotOfPage(4), 3);
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(4), QStringLiteral("533900/テスト地区"));
    EXPECT_TRUE(SamePoints(store, 3, *LoadAlone(w / "a.mem"), 0));
    chooseTab(4);
    EXPECT_EQ(store.SelectedTab, 3);
    chooseTab(3);
    EXPECT_EQ(store.SelectedTab, 4);
    EXPECT_EQ(m_boxes.Boxes().size(), 2u) << m_boxes.Texts().toStdString();
}

// A DEM tile's points as GridLoad gives them when nothing else runs.
std::unique_ptr<korvale::block::MeshStore> LoadTileAlone(const korvale::dem::DemTilePath& tile)
{
    auto store = std::make_unique<korvale::block::MeshStore>();
    korvale::block::GridLoad load(*store, 0, tile);
    load.Start();
    while (load.ConvertNextRow()) {
    }
    return store;
}

// An entry of a zip loads into a tab as a sheet does: the caption of its
// catalogue entry, the info lines, one listing line per cell with a height
// (the sea's nodata cells are no lines), the same points as a load alone.
TEST_F(LoadTest, ADemTileOfAZipLoadsAsASheetDoes)
{
    Demgen(Work(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00", "--sea", "0.3", "-o", "."});
    StartApp();
    Search();
    LoadEntry(0);
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(0), QStringLiteral("52387400/5mメッシュ（標高） 2016-10-01"));
    const korvale::dem::DemTilePath tile{Work() / "FG-GML-5238-74-DEM5A.zip", {"FG-GML-5238-74-00-DEM5A-20161001.xml"}};
    const auto alone = LoadTileAlone(tile);
    const auto& store = FFileInfo->Store();
    EXPECT_EQ(store.FileNames[0], korvale::dem::DisplayName(tile));
    EXPECT_TRUE(SamePoints(store, 0, *alone, 0));
    const int points = store.PointCounts[0];
    EXPECT_GT(points, 0);
    EXPECT_LT(points, 225 * 150);

    const korvale::app::ListingModel* listing = FFileInfo->Listing(0);
    ASSERT_EQ(listing->rowCount(), 8 + points);
    EXPECT_EQ(listing->Line(0), QStringLiteral("日本測地系2011基準点[8]"));
    EXPECT_EQ(listing->Line(2), QStringLiteral("地図から見た左下 緯度:[035.15:00] 経度:[138.30:00]"));
    const korvale::block::BlockView view = korvale::block::ViewOfSlot(*alone, 0);
    for (int q : {0, points / 2, points - 1})
        EXPECT_EQ(listing->Line(8 + q).toStdString(), korvale::block::ListingLineOfPoint(view, q)) << q;
    EXPECT_EQ(FFileInfo->EditCount->text(), QString::number(points));
    // The product and date are wider than the field: they show from the start.
    EXPECT_EQ(FFileInfo->EditProc->text(), QStringLiteral("5mメッシュ（標高） 2016-10-01"));
    EXPECT_EQ(FFileInfo->EditProc->cursorPosition(), 0);
    EXPECT_EQ(FFileInfo->ListBoxes[0]->contextMenuPolicy(), Qt::CustomContextMenu);
}

// A tile of one cell: the pointer over its point names that cell by the
// tile's rows and columns (from 0, rows from the south).
TEST_F(LoadTest, PointerOverADemTilesPointReportsItsCell)
{
    Demgen(Work(), {"tile", "--product", "DEM5A", "--code", "52387400", "--classes", "bottom", "--start", "100,75",
                    "--tuples", "1", "-o", "."});
    StartApp();
    Search();
    LoadEntry(0);
    ASSERT_EQ(FFileInfo->Store().PointCounts[0], 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, korvale::test::GuiWaitMs));
    LookFromCloseBy();
    Frame();
    const QPoint at = ScreenOf(FFileInfo->Store().Points[0][0]);
    ASSERT_TRUE(FPlot->View()->rect().contains(at));
    QTest::mouseMove(FPlot->View(), at);
    const std::string report = korvale::block::PickReport(FFileInfo->PageControlBox->tabText(0).toStdString(),
                                                         korvale::block::ViewOfSlot(FFileInfo->Store(), 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return FPlot->StatusBarMsg->PanelText(0) == QString::fromStdString(report); }))
        << FPlot->StatusBarMsg->PanelText(0).toStdString();
    EXPECT_TRUE(FPlot->StatusBarMsg->PanelText(0).contains(QStringLiteral("(74/100)")));
}

// A tile whose metadata reads but whose tuple list is broken is listed (the
// catalogue reads no tuple list) and fails to load with a box naming it.
TEST_F(LoadTest, ABrokenDemTileIsReportedNamingIt)
{
    WriteBrokenTile(Work());
    const fs::path path = Work() / "FG-GML-5238-74-00-DEM5A-20161001.xml";
    StartApp();
    Search();
    ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 1);
    LoadEntry(0);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].Caption, QStringLiteral("Korvale"));
    EXPECT_TRUE(m_boxes.Boxes()[0].Text.startsWith(QString::fromStdString(path.string()) +
                                                    QStringLiteral(": 数値標高モデルとして読めません（")))
        << m_boxes.Texts().toStdString();
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 0);
}

// A reason without the texts it quotes from the file ('...'), which are the
// file's whatever the language.
std::string WithoutQuotes(const std::string& text)
{
    std::string own;
    bool quoted = false;
    for (const char c : text) {
        if (c == '\'') quoted = !quoted;
        else if (!quoted) own.push_back(c);
    }
    return own;
}

// The numbers of a reason, in their order: the same fault names the same line
// and counts in either language.
std::vector<std::string> NumbersIn(const std::string& text)
{
    std::vector<std::string> numbers;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        const std::size_t end = text.find_first_not_of("0123456789", i);
        numbers.push_back(text.substr(i, end - i));
        i = end == std::string::npos ? text.size() : end;
    }
    return numbers;
}

// A tile's fault read in the viewer's box half in English ("...（line 17689:
// a tuple that is not class,height）"): the reader said why in English alone.
// Now the box says it in Japanese throughout, the reason included, and the
// converter says the same fault (the same line, the same counts) in English
// throughout.
TEST_F(LoadTest, ABrokenTilesFaultIsJapaneseInTheBoxAndEnglishFromTheConverter)
{
    Demgen(Work(), {"tile", "--product", "DEM5A", "--code", "52387400", "-o", "t.xml"});
    const std::string xml = ReadFileBytes(Work() / "t.xml");
    fs::remove(Work() / "t.xml");
    // The tenth tuple, well inside the list.
    std::size_t tenth = xml.find("<gml:tupleList>");
    for (int i = 0; i < 10; ++i) tenth = xml.find('\n', tenth) + 1;
    const std::size_t comma = xml.find(',', tenth);
    struct Case {
        const char* What;
        std::string Xml;
    };
    const Case cases[] = {
        {"a height that is no number", std::string(xml).insert(comma + 2, "x")},
        {"an unknown cell class", std::string(xml).replace(tenth, comma - tenth, "地面")},
        {"a tuple that is not class,height", std::string(xml).insert(tenth, "12345678901234567890\n")},
        {"more tuples than cells", std::string(xml).insert(xml.find("</gml:tupleList>"), "地表面,12.5\n")},
    };
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        files.push_back(Work() / ("FG-GML-5238-74-00-DEM5A-2016100" + std::to_string(i + 1) + ".xml"));
        WriteFileBytes(files.back(), cases[i].Xml);
    }
    StartApp();
    Search();
    ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), static_cast<int>(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].What);
        LoadEntry(static_cast<int>(i));
        ASSERT_EQ(m_boxes.Boxes().size(), i + 1);
        const std::string box = m_boxes.Boxes().back().Text.toStdString();
        const std::string prefix = files[i].string() + ": ";
        ASSERT_EQ(box.rfind(prefix, 0), 0u) << box;
        const std::string japanese = box.substr(prefix.size());
        EXPECT_EQ(japanese.rfind("数値標高モデルとして読めません（", 0), 0u) << japanese;
        const std::string ownJapanese = WithoutQuotes(japanese);
        EXPECT_EQ(std::count_if(ownJapanese.begin(), ownJapanese.end(),
                                [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }),
                  0)
            << japanese;

        const RunResult run = RunProgram("korvale-convert", {"--txt", files[i].string()}, Work());
        EXPECT_EQ(run.Status, 1);
        const std::vector<std::string> lines = SplitLines(run.Err);
        ASSERT_EQ(lines.size(), 1u) << run.Err;
        const std::string linePrefix = "korvale-convert: " + prefix;
        ASSERT_EQ(lines[0].rfind(linePrefix, 0), 0u) << lines[0];
        const std::string english = lines[0].substr(linePrefix.size());
        EXPECT_FALSE(english.empty());
        const std::string ownEnglish = WithoutQuotes(english);
        EXPECT_TRUE(std::all_of(ownEnglish.begin(), ownEnglish.end(), [](char c) { return c > 0; })) << english;
        EXPECT_EQ(NumbersIn(japanese), NumbersIn(english)) << japanese << " / " << english;
    }
}

// A real coastal sheet whose record numbers show rows left out: the tab tells
// so above its listing, which keeps the record layout (one line per point of
// the records present); a sheet without such rows shows no notice.
TEST_F(LoadTest, ACoastalSheetsTabNoticesTheRowsLeftOut)
{
    fs::copy_file(SourceDir() / "samples" / "533925.mem", Work() / "533925.mem");
    WriteSheet(Work() / "b.mem");
    StartApp();
    Search();
    LoadEntry(0);
    LoadEntry(1);
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    const QLabel* notice = FFileInfo->Notices[0];
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->text(), QStringLiteral("レコード番号から、シートの 200 行のうち省かれた行があります: レコード 141-200。"
                                             "一覧と CSV はファイルにある 140 レコードだけを示します"));
    // Above the listing, not among its lines.
    EXPECT_LT(notice->geometry().bottom(), FFileInfo->ListBoxes[0]->geometry().top());
    const korvale::app::ListingModel* listing = FFileInfo->Listing(0);
    ASSERT_EQ(listing->rowCount(), 8 + 140 * 200);
    for (int row = 0; row < listing->rowCount(); row += 997) EXPECT_NE(listing->Line(row), notice->text());
    EXPECT_TRUE(FFileInfo->Notices[1]->isHidden());
    EXPECT_TRUE(FFileInfo->Notices[1]->text().isEmpty());
}

// A style under which item views activate an item on a single click.
class SingleClickStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_ItemView_ActivateItemOnSingleClick) return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// Return and Enter load the selected entry just as a double click does, so the
// catalogue works from the keyboard; a click only selects, whatever the style.
TEST_F(LoadTest, EnterLoadsTheSelectedEntryAsADoubleClickDoes)
{
    WriteSheet(Work() / "a.mem");
    SheetSpec other;
    other.Block = "533946";
    other.RegionUtf8 = "別の地区";
    other.Height = [](int row, int column) { return 2000 - row - column; };
    WriteSheet(Work() / "b.mem", other);
    StartApp();
    Search();
    QTreeWidget* list = FFileInfo->ListViewFI;
    SingleClickStyle style;
    list->setStyle(&style);
    struct StyleReset {
        QTreeWidget* List;
        ~StyleReset() { List->setStyle(nullptr); }
    } reset{list};
    int activations = 0;
    QObject::connect(list, &QTreeWidget::itemActivated, [&activations] { ++activations; });
    std::vector<int> ended;
    QObject::connect(FFileInfo, &TFFileInfo::LoadFinished, [&ended](int tab, bool) { ended.push_back(tab); });
    const auto tabs = [] { return FFileInfo->PageControlBox->count(); };
    list->setFocus();

    struct Gesture {
        const char* What;
        std::function<void()> Do;
        int Tabs;  // after it
    };
    const QPoint first = list->visualItemRect(list->topLevelItem(0)).intersected(list->viewport()->rect()).center();
    const Gesture gestures[] = {
        {"Return with nothing selected", [list] { QTest::keyClick(list, Qt::Key_Return); }, 0},
        {"single click", [list, first] { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first); }, 0},
        {"double click", [list, first] { QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, first); }, 1},
        {"Return", [list] { QTest::keyClick(list, Qt::Key_Return); }, 2},
        {"a held Return repeating",
         [list] {
             QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), true);
             QApplication::sendEvent(list, &repeat);
         },
         2},
        {"Down, then Enter of the keypad",
         [list] {
             QTest::keyClick(list, Qt::Key_Down);
             QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
         },
         3},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.What);
        g.Do();
        EXPECT_TRUE(WaitUntil([&] { return static_cast<int>(ended.size()) == tabs(); }));
        QApplication::processEvents();  // what the gesture may have queued
        EXPECT_EQ(tabs(), g.Tabs);
        EXPECT_EQ(static_cast<int>(ended.size()), g.Tabs);
    }
    EXPECT_GT(activations, 0);  // the style did activate on the single click

    // The Return load is the double click's load.
    const auto& store = FFileInfo->Store();
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(1), FFileInfo->PageControlBox->tabText(0));
    EXPECT_TRUE(SamePoints(store, 0, store, 1));
    EXPECT_EQ(FFileInfo->Listing(1)->rowCount(), FFileInfo->Listing(0)->rowCount());
    EXPECT_EQ(FFileInfo->ListBoxes[1]->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(FFileInfo->PageControlBox->tabText(2), QStringLiteral("533946/別の地区"));
    EXPECT_TRUE(SamePoints(store, 2, *LoadAlone(Work() / "b.mem"), 0));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
}

// The progress fields change once rows convert: a load that fails before its
// first row leaves the previous load's region and count; one that stops at
// its first row shows its region beside the count it never reached.
TEST_F(LoadTest, ProgressFieldsKeepThePreviousLoadUntilRowsConvert)
{
    ASSERT_NO_FATAL_FAILURE(StartWithFailingSheets());
    const auto region = [](int row) { return FFileInfo->ListViewFI->topLevelItem(row)->text(korvale::app::ColumnRegion); };

    constexpr int Good = 2;
    LoadEntry(Good);
    ASSERT_EQ(FFileInfo->EditProc->text(), region(Good));
    ASSERT_EQ(FFileInfo->EditCount->text(), QStringLiteral("800"));

    struct Case {
        int Row;
        bool RowsStarted;
    };
    // empty, gone and zero fail while the file is read; short at its first row.
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{4, false}, Case{3, true}}) {
        SCOPED_TRACE(c.Row);
        const std::size_t before = m_boxes.Boxes().size();
        LoadEntry(c.Row);
        ASSERT_EQ(m_boxes.Boxes().size(), before + 1);  // it failed
        EXPECT_EQ(FFileInfo->EditProc->text().toStdString(), region(c.RowsStarted ? c.Row : Good).toStdString());
        EXPECT_EQ(FFileInfo->EditCount->text().toStdString(), "800");
    }
}

TEST_F(LoadTest, The257thLoadIsRefused)
{
    SheetSpec tiny;
    tiny.RowCount = 1;
    WriteSheet(Work() / "t.mem", tiny);
    StartApp();
    Search();
    // The loads run side by side; only their ends are awaited.
    for (int i = 0; i < korvale::block::MaxMeshTabs; ++i) DoubleClickEntry(0);
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->LoadsRunning() == 0; }));
    ASSERT_EQ(FFileInfo->PageControlBox->count(), korvale::block::MaxMeshTabs);
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();

    DoubleClickEntry(0);
    ASSERT_TRUE(WaitUntil([this] { return !m_boxes.Boxes().empty(); }));
    EXPECT_EQ(m_boxes.Boxes()[0].Caption, QStringLiteral("Warning"));
    EXPECT_EQ(FFileInfo->PageControlBox->count(), korvale::block::MaxMeshTabs);
    EXPECT_EQ(FFileInfo->Store().LastTab, korvale::block::MaxMeshTabs - 1);
    EXPECT_EQ(FFileInfo->LoadsRunning(), 0);
}

#ifndef _WIN32
// A FIFO put in place of a catalogued file froze the window: the load opened
// it and waited for a writer.
TEST_F(LoadTest, AFifoInPlaceOfAFileIsRefusedAtOnce)
{
    const fs::path path = fs::current_path() / "a.mem";
    WriteSheet(path);
    StartApp();
    Search();
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const FifoRelease release(path);
    LoadEntry(0);
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].Text.toStdString(), path.string() + ": 通常のファイルではありません");
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 0);
}
#endif

// A file of hundreds of megabytes without a line break kept the window from
// answering for seconds: its one line was scanned on the GUI thread. The
// load is held before it reads: the window answers meanwhile; let go, the
// 256 MiB line is read to its end.
TEST_F(LoadTest, TheWindowAnswersWhileAHugeFileWithoutLineBreaksIsRead)
{
    // A header without its line end, then zero bytes (a sparse file).
    const fs::path path = Work() / "huge.mem";
    const std::string sheet = MeshFileBytes(SheetSpec{});
    WriteFileBytes(path, sheet.substr(0, sheet.find("\r\n")));
    fs::resize_file(path, std::uintmax_t{256} << 20);
    StartApp();
    Search();

    bool ended = false;
    QObject::connect(FFileInfo, &TFFileInfo::LoadFinished, [&ended](int, bool) { ended = true; });
    korvale::app::WorkHold hold(korvale::app::HoldPlace::FileRead);
    DoubleClickEntry(0);
    ASSERT_TRUE(WaitUntil([&] { return hold.Held() > 0 || hold.OnHolderThread() > 0; }));
    ASSERT_EQ(hold.OnHolderThread(), 0) << "the file was read on the window's thread";
    EXPECT_EQ(FFileInfo->LoadsRunning(), 1);
    EXPECT_TRUE(WindowAnswers(FFileInfo->PageControlBox));
    EXPECT_TRUE(WindowAnswers(FPlot->View()));
    EXPECT_FALSE(ended);

    hold.Open();
    ASSERT_TRUE(WaitUntil([&] { return ended; }, 120000));
    // The header announces 4 rows the file does not have.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_NE(m_boxes.Boxes()[0].Text.indexOf(QStringLiteral("行目がありません")), -1);
}

}  // namespace
}  // namespace korvale::test
