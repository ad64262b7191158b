// One pick with the pointer over one sheet, on 1 and on 8 full sheets
// (199,800 points each): the CPU pass that skips blocks and rows, a CPU pass
// over every point, and OpenGL selection mode with one name per point (run
// under Xvfb with Mesa: LIBGL_ALWAYS_SOFTWARE=1).
#include <memory>

#include <benchmark/benchmark.h>

#include "GLBenchMain.h"
#include "block/scene/ScenePick.h"
#include "plotfixture/PickSceneFixture.h"
#include "selection/SelectionReference.h"

namespace {

using korvale::block::MeshStore;
using korvale::plot::Mat4;

constexpr double Region = 5.0;

const MeshStore& Scene(int sheets)
{
    static std::unique_ptr<MeshStore> stores[9];
    auto& store = stores[sheets];
    if (!store) {
        store = std::make_unique<MeshStore>();
        korvale::test::AddNeighbouringSheets(*store, sheets);
    }
    return *store;
}

// The camera the plot window has after a load: centered on the first sheet,
// 1000 units south and 1000 up; the pointer in the middle of an 800 x 600 view.
korvale::test::View Camera()
{
    const double cx = 500.0, cz = -2495.0;
    korvale::test::View v;
    v.Viewport = {0, 0, 800, 600};
    v.Projection = korvale::plot::Perspective(45.0, 800.0 / 600.0, 1.0, 2000000.0);
    v.ModelView = korvale::plot::LookAt(cx, 1000.0, cz + 1000.0, cx, 1.0, cz, 0.0, 1.0, 0.0);
    return v;
}

Mat4 PickClip()
{
    const auto v = Camera();
    return korvale::plot::Multiply(korvale::plot::PickMatrix(400.5, 299.5, Region, Region, v.Viewport),
                                   korvale::plot::Multiply(v.Projection, v.ModelView));
}

void BM_PickCpu(benchmark::State& state)
{
    const MeshStore& store = Scene(static_cast<int>(state.range(0)));
    const Mat4 clip = PickClip();
    std::size_t hits = 0;
    for (auto _ : state) {
        korvale::plot::PickPass pass(clip);
        korvale::block::DrawMeshesForPick(store, pass);
        hits = pass.HitCount();
        benchmark::DoNotOptimize(pass.Best());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_PickCpu)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Every point tested, no bounds: what the skipping saves.
void BM_PickCpuEveryPoint(benchmark::State& state)
{
    const MeshStore& store = Scene(static_cast<int>(state.range(0)));
    const Mat4 clip = PickClip();
    for (auto _ : state) {
        korvale::plot::PickPass pass(clip);
        for (int tab = 0; tab <= store.LastTab; ++tab) {
            const auto* points = store.Points[tab].get();
            for (int j = 0; j < store.ConvertedCounts[tab]; ++j)
                pass.TestPoint(points[j].x, points[j].y, points[j].z, korvale::block::SelectionName(tab, j));
        }
        benchmark::DoNotOptimize(pass.Best());
    }
}
BENCHMARK(BM_PickCpuEveryPoint)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PickSelectionMode(benchmark::State& state)
{
    korvale::test::OffscreenGL gl(800, 600);
    if (!gl.IsValid()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const MeshStore& store = Scene(static_cast<int>(state.range(0)));
    const auto v = Camera();
    static GLuint buffer[1024];
    GLint hits = 0;
    for (auto _ : state) {
        hits = korvale::test::SelectInGL(v, 400.5, 299.5, Region, buffer, 1024,
                                         [&] { korvale::test::DrawMeshesForSelection(store); });
        glFinish();
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_PickSelectionMode)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return korvale::bench::RunGLBenchmarks(argc, argv); }
