// One frame of eight full sheets (1.6 million points) into a 1024 x 768
// offscreen framebuffer, finished: vertex arrays from the store against one
// glBegin/glColor/glVertex per point (run under Xvfb with Mesa:
// LIBGL_ALWAYS_SOFTWARE=1). Two views: /0 the viewer's view after a load
// (centred on one sheet, most points outside the frustum), /1 the whole layout
// on screen, where a software renderer spends its time filling 3 x 3 dots.
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/GLBenchMain.h"
#include "mesh/gl/MeshSceneGL.h"
#include "tests/plot/PickSceneFixture.h"

namespace {

using korvale::mesh::MeshStore;

const MeshStore& Scene()
{
    static const std::unique_ptr<MeshStore> store = [] {
        auto s = std::make_unique<MeshStore>();
        korvale::test::AddNeighbouringSheets(*s, 8);
        s->SelectedTab = 5;  // one sheet raised, as after choosing its tab
        return s;
    }();
    return *store;
}

// The frame as the plot window draws it.
template <typename Draw>
void Frame(benchmark::State& state, Draw draw)
{
    korvale::test::OffscreenGL gl(1024, 768);
    if (!gl.IsValid()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const MeshStore& store = Scene();
    const auto projection = korvale::plot::Perspective(45.0, 1024.0 / 768.0, 1.0, 2000000.0);
    const auto modelView =
        state.range(0) == 0
            ? korvale::plot::LookAt(500.0, 1000.0, -1495.0, 500.0, 1.0, -2495.0, 0.0, 1.0, 0.0)
            : korvale::plot::LookAt(2000.0, 6000.0, 2000.0, 2000.0, 0.0, -5000.0, 0.0, 1.0, 0.0);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    for (auto _ : state) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(modelView.data());
        draw(store);
        glFinish();
    }
    state.counters["points"] = 8.0 * korvale::mesh::MaxRowCount * korvale::mesh::MeshColumns;
}

void BM_FrameVertexArrays(benchmark::State& state) { Frame(state, korvale::mesh::DrawEveryPoint); }
BENCHMARK(BM_FrameVertexArrays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameImmediate(benchmark::State& state) { Frame(state, korvale::mesh::DrawEveryPoint); }
BENCHMARK(BM_FrameImmediate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) { return korvale::bench::RunGLBenchmarks(argc, argv); }
