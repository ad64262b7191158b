// Frames of many full blocks (999 rows x 200 points each, laid out 16 or 8 to
// a band) on Mesa's software renderer (run under Xvfb with
// LIBGL_ALWAYS_SOFTWARE=1): the scene renderer against what every frame drew
// before (DrawEveryPoint: every converted point, wherever it lies), in one
// run.
//
// BM_Frame/blocks/view/style: one frame into an offscreen framebuffer the
// size of the default drawing area (913 x 733), finished. view 0: the view
// after a load, centered on a block in the middle of the layout from 1000
// units south and 1000 up; view 1: the whole scene, framed as Home frames it.
// style 0: the old path; 1: points; 2: the shaded surface.
//
// BM_DragStep/blocks/view/style: one step of a left drag (an orbit) in the
// real plot window, from the pointer move to the frame shown, the pick pass
// included; its rate is the orbit's frame rate.
//
// BM_TileOrbit/view/style: the same drag steps over 16 10 m XML DEM tiles
// loaded through GridLoad (13.5 million cells).
//
// BM_MixedDrag/path/style: drag steps over 229 blocks after Home (213 sheets
// without a lattice, 16 5 m tiles of two zones through GridLoad); path 0 the
// renderer as the window drew before the one frame (no placement, the
// bands), 1 as it draws now (the frame's placements, the colours' lookup,
// the scale bar and north arrow), 2 the same draped with hillshade.
#include <QEventLoop>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "EveryPoint.h"
#include "GLBenchMain.h"
#include "block/GridLoad.h"
#include "block/MeshScene.h"
#include "block/gl/MeshSceneGL.h"
#include "block/scene/SceneColors.h"
#include "block/scene/SceneFrame.h"
#include "block/scene/ScenePick.h"
#include "dem/XmlDem.h"
#include "demgen/DemTile.h"
#include "plot/GLPlot.h"
#include "plotfixture/PickSceneFixture.h"
#include "plotfixture/PlotWindowFixture.h"

namespace {

using korvale::block::MeshStore;
using korvale::plot::CameraState;

constexpr int ViewWidth = 913;
constexpr int ViewHeight = 733;  // the default window, 752 high, less the message bar

const MeshStore& Scene(int blocks)
{
    static std::map<int, std::unique_ptr<MeshStore>> stores;
    auto& store = stores[blocks];
    if (!store) {
        store = std::make_unique<MeshStore>();
        korvale::test::AddNeighbouringSheets(*store, blocks, blocks >= 256 ? 16 : 8);
    }
    return *store;
}

// The middle block: the one the camera looks at after its load.
int MiddleBlock(int blocks)
{
    const int perBand = blocks >= 256 ? 16 : 8;
    return (blocks / perBand / 2) * perBand + perBand / 2;
}

korvale::plot::SceneBox BoundsOf(const MeshStore& store)
{
    const auto box = korvale::block::DrawnBounds(store);
    return {{box->Min.x, box->Min.y, box->Min.z}, {box->Max.x, box->Max.y, box->Max.z}};
}

// The camera of a view: 0 after the middle block's load, 1 the whole scene.
CameraState CameraOf(const MeshStore& store, int blocks, int view)
{
    CameraState c;
    korvale::plot::ResetCamera(c);
    if (view == 0) {
        const auto& outline = store.Outlines[MiddleBlock(blocks)];
        korvale::plot::CenterView(c, (outline[0].x + outline[2].x) * 0.5, (outline[0].z + outline[2].z) * 0.5);
    } else {
        korvale::plot::FitAll(c, BoundsOf(store), static_cast<double>(ViewWidth) / ViewHeight);
    }
    return c;
}

korvale::plot::FrameView FrameOf(const CameraState& c, int style)
{
    korvale::plot::FrameView frame;
    frame.Projection = korvale::plot::Perspective(c.FieldOfView, static_cast<double>(ViewWidth) / ViewHeight,
                                                  c.NearPlane, c.FarPlane);
    frame.ModelView = korvale::plot::LookAt(c.Eye.x, c.Eye.y, c.Eye.z, c.Center.x, c.Center.y, c.Center.z,
                                            c.Up.x, c.Up.y, c.Up.z);
    frame.Viewport = {0, 0, ViewWidth, ViewHeight};
    frame.Style = style == 2 ? korvale::plot::DrawStyle::Surface : korvale::plot::DrawStyle::Points;
    return frame;
}

// The light as the plot window sets it up, for the surface.
void SetUpLight()
{
    glEnable(GL_CULL_FACE);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLfloat position[] = {0.0f, 0.7f, 0.7f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

void BM_Frame(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    const int style = static_cast<int>(state.range(2));
    const MeshStore& store = Scene(blocks);
    korvale::test::OffscreenGL gl(ViewWidth, ViewHeight);
    if (!gl.IsValid()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const korvale::plot::FrameView frame = FrameOf(CameraOf(store, blocks, static_cast<int>(state.range(1))), style);
    korvale::block::SceneRenderer renderer;
    SetUpLight();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    const auto draw = [&] {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(frame.Projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(frame.ModelView.data());
        if (style == 0)
            korvale::bench::DrawEveryPoint(store);
        else
            renderer.Draw(store, frame);
        glFinish();
    };
    draw();  // the GL's shaders and the renderer's copies are made once, as in the window
    for (auto _ : state) draw();
    const auto& stats = renderer.Stats();
    state.counters["points"] = style == 0 ? 1.0 * blocks * korvale::mesh::MaxRowCount * korvale::mesh::MeshColumns
                                          : static_cast<double>(stats.Points);
    state.counters["triangles"] = static_cast<double>(stats.Triangles);
    state.counters["blocks"] = style == 0 ? blocks : stats.BlocksDrawn;
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{256, 64}, {0, 1}, {0, 1, 2}})
    ->ArgNames({"blocks", "view", "style"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Waits for the window's next frame on screen.
bool WaitForFrame(QOpenGLWidget* view)
{
    QEventLoop loop;
    bool shown = false;
    const auto done = QObject::connect(view, &QOpenGLWidget::frameSwapped, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(done);
    return shown;
}

// Steps of a left drag in the real plot window over the store: view 0 looks
// at block `middle` as after its load, view 1 is the whole scene after Home;
// style 0 draws every point as before, 1 points, 2 the shaded surface.
// With `placed`, each block is placed in the scene's frame and coloured as
// `colours` has it, as the viewer draws them.
void DragSteps(benchmark::State& state, const MeshStore& store, int middle, int view, int style,
               korvale::block::SceneFrame* placed = nullptr, const korvale::block::SceneColors* colours = nullptr)
{
    korvale::plot::TFPlot plot;
    korvale::block::SceneRenderer renderer;
    if (style == 0)
        plot.DrawHook = [&](const korvale::plot::FrameView&) { korvale::bench::DrawEveryPoint(store); };
    else if (placed)
        plot.DrawHook = [&](const korvale::plot::FrameView& frame) {
            placed->Update(store);
            renderer.Draw(store, frame, placed, colours);
        };
    else
        plot.DrawHook = [&](const korvale::plot::FrameView& frame) { renderer.Draw(store, frame); };
    plot.PickHook = [&](korvale::plot::PickPass& pass) { korvale::block::DrawMeshesForPick(store, pass); };
    plot.BoundsHook = [&]() -> std::optional<korvale::plot::SceneBox> { return BoundsOf(store); };
    plot.resize(ViewWidth, ViewHeight + korvale::plot::PanelBar::BarHeight);
    plot.show();
    if (!QTest::qWaitForWindowExposed(&plot) || !plot.View()->context()) {
        state.SkipWithError("no window with OpenGL");
        return;
    }
    QOpenGLWidget* area = plot.View();
    if (view == 0) {
        const auto& outline = store.Outlines[middle];
        plot.CenterView((outline[0].x + outline[2].x) * 0.5, (outline[0].z + outline[2].z) * 0.5);
        plot.Redraw();
    } else {
        plot.FitAll();
    }
    WaitForFrame(area);
    if (style == 2) {
        QTest::keyClick(area, Qt::Key_S);
        WaitForFrame(area);
    }
    const QPoint anchor(ViewWidth / 2, ViewHeight / 2);
    korvale::test::SendMouse(area, QEvent::MouseButtonPress, anchor, Qt::LeftButton, Qt::LeftButton);
    WaitForFrame(area);
    int step = 0;
    for (auto _ : state) {
        // 20 pixels from the anchor: 0.2 degree per step.
        korvale::test::SendMouse(area, QEvent::MouseMove, anchor + QPoint(20 + (step++ & 1), 0), Qt::NoButton, Qt::LeftButton);
        if (!WaitForFrame(area)) {
            state.SkipWithError("no frame");
            break;
        }
    }
    korvale::test::SendMouse(area, QEvent::MouseButtonRelease, anchor, Qt::LeftButton, Qt::NoButton);
    state.counters["points"] = style == 0 ? 0.0 : static_cast<double>(renderer.Stats().Points);
    state.counters["triangles"] = static_cast<double>(renderer.Stats().Triangles);
}

void BM_DragStep(benchmark::State& state)
{
    const int blocks = static_cast<int>(state.range(0));
    DragSteps(state, Scene(blocks), MiddleBlock(blocks), static_cast<int>(state.range(1)),
              static_cast<int>(state.range(2)));
}
BENCHMARK(BM_DragStep)
    ->ArgsProduct({{64}, {1, 0}, {0, 1, 2}})
    ->ArgNames({"blocks", "view", "style"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A tile of demgen's written into dir and loaded whole into slot, which
// LastTab then reaches.
void LoadTile(MeshStore& store, int slot, const korvale::demgen::TileOptions& options, const QTemporaryDir& dir)
{
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / korvale::demgen::TileFileName(options);
    const std::string xml = korvale::demgen::TileXml(options);
    std::ofstream(file, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
    korvale::block::GridLoad load(store, slot, korvale::dem::DemTilePath{file, {}});
    load.Start();
    while (load.ConvertNextRow()) {
    }
    store.LastTab = slot;
}

// 16 10 m XML DEM tiles (1125 x 750 cells each, a tenth of them sea and so
// no points), second-level meshes 5339-24 .. 5339-57 side by side, all of
// them nearest to zone 9's origin and so in one plane, written by demgen's
// generator and loaded through GridLoad. Made once.
const MeshStore& Tiles()
{
    static const std::unique_ptr<MeshStore> store = [] {
        auto s = std::make_unique<MeshStore>();
        QTemporaryDir dir;
        int slot = 0;
        for (int r = 2; r < 6; ++r)
            for (int c = 4; c < 8; ++c) {
                korvale::demgen::TileOptions options;
                options.Product = korvale::dem::DemProduct::Dem10B;
                options.Code = "5339" + std::to_string(r) + std::to_string(c);
                LoadTile(*s, slot++, options, dir);
            }
        return s;
    }();
    return *store;
}

// BM_TileOrbit/view/style: drag steps (the orbit) over the 16 tiles; view 0
// looks at tile 5339-35 as after its load, view 1 is all of them after Home.
void BM_TileOrbit(benchmark::State& state)
{
    const MeshStore& store = Tiles();
    state.counters["tiles"] = store.LastTab + 1;
    DragSteps(state, store, 5, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_TileOrbit)
    ->ArgsProduct({{1, 0}, {0, 1, 2}})
    ->ArgNames({"view", "style"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// 213 sheets and 16 5 m tiles, eight of zone 9 (5339-46) and eight of zone
// 8 (5338-77), the tiles in the last slots. Made once.
const MeshStore& Mixed()
{
    static const std::unique_ptr<MeshStore> store = [] {
        auto s = std::make_unique<MeshStore>();
        korvale::test::AddNeighbouringSheets(*s, 213, 8);
        QTemporaryDir dir;
        int slot = 213;
        for (const char* second : {"533946", "533877"})
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 4; ++c) {
                    korvale::demgen::TileOptions options;
                    options.Code = second + std::to_string(r) + std::to_string(c);
                    LoadTile(*s, slot++, options, dir);
                }
        return s;
    }();
    return *store;
}

void BM_MixedDrag(benchmark::State& state)
{
    const MeshStore& store = Mixed();
    const int path = static_cast<int>(state.range(0));
    korvale::block::SceneFrame frame;
    korvale::block::SceneColors colours;
    const auto kind = path == 2 ? korvale::block::ColourKind::Hillshade : korvale::block::ColourKind::Bands;
    // The drape made before the steps, as the workers would have by then.
    for (auto jobs = colours.Jobs(store, kind, 8); !jobs.empty(); jobs = colours.Jobs(store, kind, 8))
        for (const auto& job : jobs) colours.Deliver(korvale::block::SceneColors::Make(job));
    state.counters["blocks"] = store.LastTab + 1;
    DragSteps(state, store, 100, 1, static_cast<int>(state.range(1)), path == 0 ? nullptr : &frame,
              path == 0 ? nullptr : &colours);
}
BENCHMARK(BM_MixedDrag)
    ->ArgsProduct({{0, 1, 2}, {1, 2}})
    ->ArgNames({"path", "style"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return korvale::bench::RunGLBenchmarks(argc, argv); }
