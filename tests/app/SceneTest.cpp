// The 3D window over real loads, as a GIS user checks it: a Tokyo sheet and
// a tile of the same place drawn on the same pixels, tiles of two zones as
// far apart on screen as geod has them, the position bar against cs2cs for
// the picked point, a profile drawn by P and two clicks against the cells
// and geod and saved as CSV beside the exports, and the relief drapes that R
// steps through, the legend and the saved picture following.
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "block/Export.h"
#include "block/scene/SceneFrame.h"
#include "block/scene/SceneHeights.h"
#include "plot/GLPlot.h"
#include "plot/GeoText.h"
#include "plot/ProfileWindow.h"
#include "support/DemPeers.h"
#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace korvale::test {
namespace {

namespace fs = std::filesystem;
using korvale::block::MeshPoint;

// Where a frame position (scene units, at the height given) lands in the
// drawing area: client pixels, y from the top.
QPointF ScreenOf(double x, double y, double z)
{
    const korvale::plot::Mat4 clip = korvale::plot::Multiply(FPlot->Projection(), FPlot->ModelView());
    const double w = clip[3] * x + clip[7] * y + clip[11] * z + clip[15];
    const double sx = (clip[0] * x + clip[4] * y + clip[8] * z + clip[12]) / w;
    const double sy = (clip[1] * x + clip[5] * y + clip[9] * z + clip[13]) / w;
    const double ratio = FPlot->View()->devicePixelRatioF();
    return {(sx + 1.0) * 0.5 * FPlot->Viewport()[2] / ratio, (1.0 - sy) * 0.5 * FPlot->Viewport()[3] / ratio};
}

// Where a stored point of tab's block is drawn: placed in the scene's frame.
QPointF ScreenOfPoint(int tab, int q)
{
    korvale::block::SceneFrame frame;
    frame.Update(FFileInfo->Store());
    const MeshPoint& p = FFileInfo->Store().Points[static_cast<std::size_t>(tab)][static_cast<std::size_t>(q)];
    const korvale::block::PlaneXZ placed = frame.Of(tab).Apply(p.x, p.z);
    return ScreenOf(placed.X, p.y, placed.Z);
}

QImage Frame()
{
    FPlot->Redraw();
    QTest::qWait(50);
    return FPlot->View()->grabFramebuffer();
}

// A peer's numbers from one line of input: cs2cs's or geod's.
std::vector<double> PeerNumbers(const std::string& program, const std::vector<std::string>& args, const std::string& input)
{
    const TempDir dir;
    WriteFileBytes(dir / "in.txt", input);
    std::vector<std::string> all = args;
    all.push_back((dir / "in.txt").string());
    const RunResult run = RunPeer(program, all, dir.Path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::istringstream out(run.Out);
    std::vector<double> numbers;
    for (double v = 0.0; out >> v;) numbers.push_back(v);
    return numbers;
}

double GeodMetres(const korvale::plot::GeoPoint& a, const korvale::plot::GeoPoint& b)
{
    std::ostringstream line;
    line.precision(12);
    line << a.Latitude << ' ' << a.Longitude << ' ' << b.Latitude << ' ' << b.Longitude << '\n';
    const std::vector<double> n = PeerNumbers("geod", {"+ellps=GRS80", "-I", "+units=m", "-f", "%.6f"}, line.str());
    return n.size() >= 3 ? n[2] : -1.0;
}

// The decimal degrees in a position panel's text: "… (35.6700958°)".
double DecimalOf(const QString& text)
{
    const qsizetype open = text.lastIndexOf(QLatin1Char('('));
    const std::string inside = text.mid(open + 1, text.size() - open - 3).toStdString();
    std::istringstream in(inside);
    in.imbue(std::locale::classic());
    double v = 0.0;
    in >> v;
    return v;
}

// Whether the middle of two frames differs: the surface there, away from the
// legend (which changes at once with a key) and the scale bar.
bool MiddleDiffers(const QImage& a, const QImage& b)
{
    const QRect middle(a.width() / 2 - 40, a.height() / 2 - 40, 80, 80);
    return a.copy(middle).convertToFormat(QImage::Format_RGB32) != b.copy(middle).convertToFormat(QImage::Format_RGB32);
}

class SceneTest : public AppTest {
protected:
    // A sheet of 200 rows from 35°40'N, 139°45'E (Tokyo datum) and the 5 m tile
    // 53394600 of the same place, loaded in this order, looked at straight
    // down from about 700 m.
    void LoadSheetAndTile()
    {
        SheetSpec sheet;
        sheet.RowCount = 200;
        WriteSheet(Work() / "533946.mem", sheet);
        Demgen(Work(), {"tile", "--product", "DEM5A", "--code", "53394600", "--sea", "0", "-o", "."});
        StartApp();
        Search();
        LoadEntry(RowOf("533946.mem"));
        LoadEntry(1 - RowOf("533946.mem"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FPlot, GuiWaitMs));
        ASSERT_EQ(FFileInfo->Store().LastTab, 1);
        ASSERT_TRUE(FFileInfo->Store().Geos[0].Placed());
    }
    void LookDownFrom(double radius)
    {
        QTest::keyClick(FPlot->View(), Qt::Key_T);
        while (FPlot->Camera().Radius > radius) QTest::keyClick(FPlot->View(), Qt::Key_PageUp);
        Frame();
    }
};

// The sheet's point 20 columns in on its south edge lies in the tile once
// moved from the Tokyo datum (12" north, 12" west); where the
// tile's own points put that place is drawn within a pixel of it at a
// metre a pixel, the grid's accuracy at this scale.
TEST_F(SceneTest, ASheetAndATileOfTheSamePlaceAreDrawnOnTheSamePixels)
{
    LoadSheetAndTile();
    const korvale::block::MeshStore& store = FFileInfo->Store();
    const int q = 20;
    const auto where = korvale::block::PositionOfPoint(store, 0, q);
    ASSERT_TRUE(where);
    // The sheet's point centered, seen straight down.
    korvale::block::SceneFrame frame;
    frame.Update(store);
    const korvale::block::PlaneXZ sheet = frame.Of(0).Apply(store.Points[0][q].x, store.Points[0][q].z);
    FPlot->CenterView(sheet.X, sheet.Z);
    LookDownFrom(80.0);
    const auto& bar = FPlot->LastScaleBar();
    ASSERT_GT(bar.Pixels, 0.0);
    const double metresPerPixel = bar.Metres / bar.Pixels;
    ASSERT_LT(metresPerPixel, 3.0);

    // The tile's four points around that place, and where between them it lies.
    const korvale::block::BlockGeo& tile = store.Geos[1];
    const auto [row, column] = tile.GridOf({where->Latitude, where->Longitude});
    ASSERT_GT(row, 0.0);
    ASSERT_LT(row, store.GridRows[1] - 1.0);
    ASSERT_GT(column, 0.0);
    ASSERT_LT(column, store.GridColumns[1] - 1.0);
    const int r0 = static_cast<int>(row), c0 = static_cast<int>(column);
    const double tr = row - r0, tc = column - c0;
    // The tile leaves cells out: its points are found by their cells.
    const korvale::block::BlockView cells = korvale::block::ViewOfSlot(store, 1);
    const auto pointAt = [&](int r, int c) {
        for (int p = cells.RowStart(r); p < cells.RowStart(r + 1); ++p)
            if (cells.ColumnOf(p, r) == c) return p;
        return -1;
    };
    QPointF tileAt;
    for (int dr = 0; dr <= 1; ++dr)
        for (int dc = 0; dc <= 1; ++dc) {
            const double w = (dr ? tr : 1.0 - tr) * (dc ? tc : 1.0 - tc);
            const int p = pointAt(r0 + dr, c0 + dc);
            ASSERT_GE(p, 0);
            tileAt += w * ScreenOfPoint(1, p);
        }
    const QPointF sheetAt = ScreenOfPoint(0, q);
    const double pixels = std::hypot(tileAt.x() - sheetAt.x(), tileAt.y() - sheetAt.y());
    EXPECT_LT(pixels * metresPerPixel, 0.2) << pixels << " px at " << metresPerPixel << " m/px";
    EXPECT_LT(pixels, 1.0);
}

// Tiles of zones 8 and 9 (Yamanashi and Tokyo), seen straight down with
// north up: the zone 8 tile lies west-south-west of the other, as far from it
// on screen as geod has their centres at the scale bar's metres a pixel.
TEST_F(SceneTest, TilesOfTwoZonesLieAsTheyDoOnTheEarth)
{
    Demgen(Work(), {"tile", "--product", "DEM5A", "--code", "53394600", "--sea", "0", "-o", "."});
    Demgen(Work(), {"tile", "--product", "DEM5A", "--code", "53387600", "--sea", "0", "-o", "."});
    StartApp();
    Search();
    LoadEntry(0);
    LoadEntry(1);
    const korvale::block::MeshStore& store = FFileInfo->Store();
    ASSERT_NE(store.Geos[0].Zone, store.Geos[1].Zone);
    QTest::keyClick(FPlot->View(), Qt::Key_Home);
    QTest::keyClick(FPlot->View(), Qt::Key_T);
    Frame();
    const auto& bar = FPlot->LastScaleBar();
    ASSERT_GT(bar.Pixels, 0.0);
    const int middle[2] = {store.PointCounts[0] / 2, store.PointCounts[1] / 2};
    const QPointF a = ScreenOfPoint(0, middle[0]), b = ScreenOfPoint(1, middle[1]);
    const auto pa = korvale::block::PositionOfPoint(store, 0, middle[0]);
    const auto pb = korvale::block::PositionOfPoint(store, 1, middle[1]);
    ASSERT_TRUE(pa && pb);
    const double metres = GeodMetres(*pa, *pb);
    const double onScreen = std::hypot(b.x() - a.x(), b.y() - a.y()) * bar.Metres / bar.Pixels;
    EXPECT_NEAR(onScreen, metres, 0.01 * metres);
    // Which way: the west tile to the left, the south tile lower down.
    const bool firstWest = pa->Longitude < pb->Longitude;
    EXPECT_EQ(a.x() < b.x(), firstWest);
    EXPECT_EQ(a.y() > b.y(), pa->Latitude < pb->Latitude);
}

// The pointer over a tile's point: the position bar shows where cs2cs puts
// the point's plane coordinates, and its height.
TEST_F(SceneTest, ThePositionBarIsWhereCs2csPutsThePickedPoint)
{
    LoadSheetAndTile();
    const korvale::block::MeshStore& store = FFileInfo->Store();
    const int q = 40 * store.GridColumns[1] + 60;
    korvale::block::SceneFrame frame;
    frame.Update(store);
    const korvale::block::PlaneXZ placed = frame.Of(1).Apply(store.Points[1][q].x, store.Points[1][q].z);
    FPlot->CenterView(placed.X, placed.Z);
    LookDownFrom(300.0);
    const QPointF at = ScreenOfPoint(1, q);
    QTest::mouseMove(FPlot->View(), at.toPoint());
    const korvale::plot::PanelBar& bar = *FPlot->StatusBarGeo;
    ASSERT_TRUE(WaitUntil([&] { return !bar.PanelText(1).isEmpty(); }));

    const MeshPoint& p = store.Points[1][q];
    std::ostringstream line;
    line.precision(12);
    line << -static_cast<double>(p.z) * 10.0 << ' ' << static_cast<double>(p.x) * 10.0 << '\n';
    const std::vector<double> peer = PeerNumbers(
        "cs2cs", {"-f", "%.10f", "EPSG:" + std::to_string(6668 + store.Geos[1].Zone), "EPSG:6668"}, line.str());
    ASSERT_GE(peer.size(), 2u);
    // The pick finds the point under the pointer or one beside it, 5 m away.
    EXPECT_NEAR(DecimalOf(bar.PanelText(1)), peer[0], 1e-4);
    EXPECT_NEAR(DecimalOf(bar.PanelText(3)), peer[1], 1e-4);
    const auto shown = korvale::block::PositionOfPoint(store, 1, q);
    ASSERT_TRUE(shown);
    if (bar.PanelText(1) == QString::fromStdString(korvale::plot::LatitudeText(shown->Latitude))) {
        EXPECT_NEAR(DecimalOf(bar.PanelText(1)), peer[0], 5e-7);
        EXPECT_NEAR(DecimalOf(bar.PanelText(3)), peer[1], 5e-7);
        EXPECT_EQ(bar.PanelText(5), QString::fromStdString(korvale::plot::HeightText(shown->Height)));
    }
}

// P and two clicks on the tile: the profile window shows heights that are
// the cells' at its ends, its length geod's, and saves it as CSV beside the
// exports, in the C locale.
TEST_F(SceneTest, APClickClickProfileIsShownAndSaved)
{
    LoadSheetAndTile();
    const korvale::block::MeshStore& store = FFileInfo->Store();
    const int columns = store.GridColumns[1];
    const int from = 40 * columns + 60, to = 52 * columns + 90;
    korvale::block::SceneFrame frame;
    frame.Update(store);
    const korvale::block::PlaneXZ placed = frame.Of(1).Apply(store.Points[1][from].x, store.Points[1][from].z);
    FPlot->CenterView(placed.X, placed.Z);
    LookDownFrom(400.0);
    QTest::keyClick(FPlot->View(), Qt::Key_P);
    ASSERT_TRUE(FPlot->ProfileArmed());
    for (const int q : {from, to}) {
        const QPoint at = ScreenOfPoint(1, q).toPoint();
        ASSERT_TRUE(FPlot->View()->rect().contains(at));
        QTest::mouseMove(FPlot->View(), at);
        QTest::mouseClick(FPlot->View(), Qt::LeftButton, {}, at);
    }
    EXPECT_FALSE(FPlot->ProfileArmed()) << FPlot->StatusBarMsg->PanelText(0).toStdString();
    korvale::plot::ProfileWindow* window = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        window = FPlot->findChild<korvale::plot::ProfileWindow*>();
        return window && window->isVisible();
    }));
    const korvale::plot::Profile& profile = window->Shown();
    ASSERT_GT(profile.Samples.size(), 10u);
    // The pick takes the point under the pointer or its neighbour: the ends
    // are the cells' heights of the points clicked, wherever those are.
    const korvale::plot::ProfileSample& first = profile.Samples.front();
    const korvale::plot::ProfileSample& last = profile.Samples.back();
    const auto cellAt = [&](const korvale::plot::ProfileSample& s) {
        return korvale::block::SceneHeightAt(store, {s.Latitude, s.Longitude});
    };
    ASSERT_TRUE(cellAt(first) && cellAt(last));
    EXPECT_NEAR(first.Height, cellAt(first)->second, 1e-9);
    EXPECT_NEAR(last.Height, cellAt(last)->second, 1e-9);
    const double metres = GeodMetres({first.Latitude, first.Longitude, 0.0}, {last.Latitude, last.Longitude, 0.0});
    EXPECT_NEAR(profile.Length, metres, 0.001);
    EXPECT_GT(profile.Length, 50.0);
    EXPECT_EQ(window->LengthLabel->text(), QString::fromUtf8("長さ: ") + QString::fromStdString(korvale::plot::HeightText(profile.Length)));
    EXPECT_FALSE(window->Chart->accessibleDescription().isEmpty());

    // Saved as the exports are: beside them, named after the tile.
    const std::size_t boxes = m_boxes.Boxes().size();
    QTest::mouseClick(window->SaveButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return m_boxes.Boxes().size() > boxes; }));
    const std::string name =
        korvale::block::OutputName(store.FileNames[1], "_profile.csv");
    EXPECT_EQ(ReadFileBytes(Work() / name), korvale::plot::ProfileCsv(profile));
    EXPECT_TRUE(m_boxes.Boxes().back().Text.contains(QString::fromStdString(name)));
}

// R steps through the drapes: the legend's title follows at each step, the
// surface takes other colours once a block's are made, and the picture saved
// is the view as draped.
TEST_F(SceneTest, ReliefDrapesStepAndThePictureFollows)
{
    Demgen(Work(), {"tile", "--product", "DEM5A", "--code", "53394600", "--sea", "0", "-o", "."});
    StartApp();
    Search();
    LoadEntry(0);
    QTest::keyClick(FPlot->View(), Qt::Key_S);  // the surface
    const QImage bands = Frame();
    QOpenGLWidget* view = FPlot->View();
    const auto description = [&] { return view->accessibleDescription(); };
    for (const char* title : {"陰影起伏図", "CS立体図", "傾斜", "地上開度"}) {
        SCOPED_TRACE(title);
        QTest::keyClick(view, Qt::Key_R);
        ASSERT_TRUE(WaitUntil([&] { return description().startsWith(QString::fromUtf8(title)); }))
            << description().toStdString();
        // The drape is made on a worker; frames show it once it is back.
        ASSERT_TRUE(WaitUntil([&] { return MiddleDiffers(Frame(), bands); }));
    }
    QTest::keyClick(view, Qt::Key_R);
    ASSERT_TRUE(WaitUntil([&] { return description().startsWith(QString::fromUtf8("標高 (m)")); }));

    // Draped with CS again, saved: the picture is the view's pixels.
    QTest::keyClick(view, Qt::Key_R);
    QTest::keyClick(view, Qt::Key_R);
    ASSERT_TRUE(WaitUntil([&] { return description().startsWith(QString::fromUtf8("CS立体図")); }));
    QImage draped;
    ASSERT_TRUE(WaitUntil([&] {
        draped = Frame();
        return MiddleDiffers(draped, bands);
    }));
    const std::size_t boxes = m_boxes.Boxes().size();
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return m_boxes.Boxes().size() > boxes; }));
    const QImage saved(QString::fromStdString((Work() / "scene.png").string()));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), view->grabFramebuffer().convertToFormat(QImage::Format_RGB32));
    EXPECT_NE(saved.convertToFormat(QImage::Format_RGB32), bands.convertToFormat(QImage::Format_RGB32));
}

// C steps the heights' colours: the ramp fitted to the tile's heights, its
// legend of eight steps and the sea; grey, every pixel of the surface grey;
// and back to the bands, the picture as before.
TEST_F(SceneTest, CStepsTheRampAndGreyAndBack)
{
    Demgen(Work(), {"tile", "--product", "DEM5A", "--code", "53394600", "--sea", "0", "-o", "."});
    StartApp();
    Search();
    LoadEntry(0);
    QOpenGLWidget* view = FPlot->View();
    QTest::keyClick(view, Qt::Key_S);
    const QImage bands = Frame();
    QTest::keyClick(view, Qt::Key_C);
    ASSERT_TRUE(WaitUntil([&] { return MiddleDiffers(Frame(), bands); }));
    const QStringList legend = view->accessibleDescription().split(QLatin1Char('\n'));
    ASSERT_GE(legend.size(), 10);
    EXPECT_EQ(legend[0], QStringLiteral("標高 (m)"));
    EXPECT_EQ(legend[9], QStringLiteral("海"));
    EXPECT_TRUE(legend[1].contains(QChar(0x2013))) << legend[1].toStdString();

    QTest::keyClick(view, Qt::Key_C);
    QImage grey;
    ASSERT_TRUE(WaitUntil([&] {
        grey = Frame().convertToFormat(QImage::Format_RGB32);
        const QRgb c = grey.pixel(grey.width() / 2, grey.height() / 2);
        return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) && qRed(c) > 0;
    }));
    QTest::keyClick(view, Qt::Key_C);
    ASSERT_TRUE(WaitUntil([&] { return view->accessibleDescription().contains(QStringLiteral("3800–4000")); }));
    EXPECT_EQ(Frame(), bands);
}

}  // namespace
}  // namespace korvale::test
