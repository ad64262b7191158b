// The load of a 999-row block (199,800 points) as the user sees it: from the
// double click on its catalogue entry to the first frame drawn after the last
// row, with the plot window already showing; against the conversion alone
// (MeshLoad Start and every row, no window). Run under Xvfb with Mesa
// (LIBGL_ALWAYS_SOFTWARE=1); the windows are made afresh for every load, out
// of the timing, so every frame draws the same scene. The load is also timed
// to its end without the frame, and the frame alone, to show what the GL
// takes of it.
//
// BM_ConvertTileOnly and BM_LoadTileInViewer: the same for a 10 m XML DEM
// tile (1125 x 750 cells with a height each, sea and lakes as bottoms:
// 843,750 points), GridLoad reading the XML and converting every row, alone
// and in the viewer.
//
// BM_Load256: 256 neighbouring sheets of 999 rows loaded one after another
// from the keyboard (Return on each catalogue entry), from the first key to
// the frame after the last load; /0 as frames were drawn before (every point
// of every block, a frame for every slice of every load), /1 as the viewer
// draws them now.
//
// BM_LoadAll229: "すべて読み込む" on a catalogue of 229 mixed blocks (128 sheets
// of 999 rows, a zip of 100 5 m tiles, one 10 m tile), from the menu item to
// the frame after the last load, with the peak of the process's resident
// memory (VmHWM, reset before) and of the memory budget the loads reserved.
#include <clocale>
#include <cstdlib>
#include <sstream>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include "EveryPoint.h"
#include "app/FileInfo.h"
#include "base/MemoryBudget.h"
#include "app/Startup.h"
#include "block/GridLoad.h"
#include "block/gl/MeshSceneGL.h"
#include "demgen/DemTile.h"
#include "memgen/Sheet.h"
#include "mesh/MeshLoader.h"
#include "plot/GLFormat.h"
#include "plot/GLPlot.h"

namespace {

namespace fs = std::filesystem;

fs::path g_dir;

void WriteSheet(const fs::path& path, int rows, const std::string& code = "533945")
{
    korvale::memgen::SheetOptions options;
    options.Code = code;
    options.Rows = rows;
    options.NameCp932 = "BENCH";
    const std::string bytes = korvale::memgen::MeshFileBytes(options);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void BM_ConvertOnly(benchmark::State& state)
{
    auto store = std::make_unique<korvale::block::MeshStore>();
    const std::string path = (g_dir / "big.mem").string();
    for (auto _ : state) {
        korvale::mesh::MeshLoad load(*store, 0, path);
        load.Start();
        while (load.ConvertNextRow()) {
        }
        benchmark::DoNotOptimize(store->Points[0].get());
    }
    state.SetItemsProcessed(state.iterations() * 199800);
}

// A 10 m tile in tiles/, which the search lists after both sheets (row 2).
fs::path TenMetreTile()
{
    return g_dir / "tiles" / "FG-GML-5339-45-DEM10B-20161001.xml";
}

void BM_ConvertTileOnly(benchmark::State& state)
{
    auto store = std::make_unique<korvale::block::MeshStore>();
    for (auto _ : state) {
        korvale::block::GridLoad load(*store, 0, {TenMetreTile(), {}});
        load.Start();
        while (load.ConvertNextRow()) {
        }
        benchmark::DoNotOptimize(store->Points[0].get());
    }
    state.SetItemsProcessed(state.iterations() * store->PointCounts[0]);
}

// Double-clicks catalogue row `row` and runs the event loop until the load of
// tab `tab` has ended and, when untilDrawn, a frame has been drawn after it.
void DoubleClickAndWait(int row, int tab, bool untilDrawn = true)
{
    QTreeWidget* list = FFileInfo->ListViewFI;
    const QPoint at = list->visualItemRect(list->topLevelItem(row)).intersected(list->viewport()->rect()).center();
    QEventLoop loop;
    bool ended = false;
    const auto onEnd = QObject::connect(FFileInfo, &TFFileInfo::LoadFinished, [&](int t, bool ok) {
        if (t != tab) return;
        if (!ok) std::abort();
        ended = true;
        if (!untilDrawn) loop.quit();
    });
    const auto onFrame = QObject::connect(FPlot->View(), &QOpenGLWidget::frameSwapped, [&] {
        if (ended) loop.quit();
    });
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    if (untilDrawn || !ended) loop.exec();
    QObject::disconnect(onEnd);
    QObject::disconnect(onFrame);
}

// Fresh windows with the catalogue big.mem, small.mem searched, and a first
// small load that shows the plot window and makes its context.
void StartViewer()
{
    korvale::app::CreateWindows();
    if (!QTest::qWaitForWindowExposed(FFileInfo)) std::abort();
    QTest::mouseClick(FFileInfo->BitBtn1, Qt::LeftButton);
    while (FFileInfo->SearchRunning() || FFileInfo->ListViewFI->topLevelItemCount() < 2)
        QTest::qWait(1);
    DoubleClickAndWait(1, 0);
}

// range(0): 1 = until the frame after the load is drawn, 0 = until the load ends.
void BM_LoadInViewer(benchmark::State& state)
{
    const bool untilDrawn = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartViewer();
        state.ResumeTiming();

        DoubleClickAndWait(0, 1, untilDrawn);

        state.PauseTiming();
        korvale::app::DestroyWindows();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 199800);
}

// range(0) as for BM_LoadInViewer.
void BM_LoadTileInViewer(benchmark::State& state)
{
    const bool untilDrawn = state.range(0) != 0;
    std::int64_t points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        StartViewer();
        state.ResumeTiming();

        DoubleClickAndWait(2, 1, untilDrawn);

        state.PauseTiming();
        points = FFileInfo->Store().PointCounts[1];
        korvale::app::DestroyWindows();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * points);
}

// Asks the plot window for a frame and runs the event loop until it is shown.
void DrawFrame()
{
    QEventLoop drawn;
    const auto onFrame = QObject::connect(FPlot->View(), &QOpenGLWidget::frameSwapped, &drawn, &QEventLoop::quit);
    FPlot->Redraw();
    drawn.exec();
    QObject::disconnect(onFrame);
}

// One frame of the plot window with the block loaded, from Redraw to the
// frame shown: the share of the load that the GL takes.
void BM_FrameOfLoadedBlock(benchmark::State& state)
{
    StartViewer();
    DoubleClickAndWait(0, 1);
    for (auto _ : state) DrawFrame();
    korvale::app::DestroyWindows();
}

// 256 sheets of 999 rows, codes 5339rw, 5340rw, 5439rw and 5440rw: four
// first-level meshes of 8 x 8 sheets, side by side. Written once.
const fs::path& ManySheets()
{
    static const fs::path dir = [] {
        const fs::path d = g_dir / "many";
        fs::create_directory(d);
        for (const char* mesh : {"5339", "5340", "5439", "5440"})
            for (int r = 0; r < 8; ++r)
                for (int w = 0; w < 8; ++w) {
                    const std::string code = std::string(mesh) + std::to_string(r) + std::to_string(w);
                    WriteSheet(d / (code + ".mem"), korvale::mesh::MaxRowCount, code);
                }
        return d;
    }();
    return dir;
}

// Fresh windows with the catalogue of dir searched, which must hold entries.
void StartViewerOn(const fs::path& dir, int entries)
{
    korvale::app::CreateWindows();
    if (!QTest::qWaitForWindowExposed(FFileInfo)) std::abort();
    FFileInfo->SearchDirectory(dir);
    while (FFileInfo->SearchRunning()) QTest::qWait(1);
    if (FFileInfo->ListViewFI->topLevelItemCount() != entries) std::abort();
}

void BM_Load256(benchmark::State& state)
{
    const bool asBefore = state.range(0) == 0;
    const fs::path& dir = ManySheets();
    for (auto _ : state) {
        state.PauseTiming();
        StartViewerOn(dir, 256);
        QTreeWidget* list = FFileInfo->ListViewFI;
        QMetaObject::Connection perSlice;
        if (asBefore) {
            // The first load installs the hooks; these replace the frame with
            // the old one and ask for a frame at every slice, as loads did.
            perSlice = QObject::connect(FFileInfo->EditCount, &QLineEdit::textChanged, FPlot, [] {
                FPlot->DrawHook = [](const korvale::plot::FrameView&) {
                    korvale::bench::DrawEveryPoint(FFileInfo->Store());
                };
                FPlot->Redraw();
            });
        }
        state.ResumeTiming();

        for (int row = 0; row < 256; ++row) {
            QEventLoop loop;
            const auto onEnd = QObject::connect(FFileInfo, &TFFileInfo::LoadFinished, [&](int tab, bool ok) {
                if (!ok) std::abort();
                if (tab == row) loop.quit();
            });
            list->setCurrentItem(list->topLevelItem(row));
            QTest::keyClick(list, Qt::Key_Return);
            loop.exec();
            QObject::disconnect(onEnd);
        }
        DrawFrame();

        state.PauseTiming();
        QObject::disconnect(perSlice);
        korvale::app::DestroyWindows();
        state.ResumeTiming();
    }
}

// 229 blocks of three kinds in one folder, written once.
const fs::path& MixedBlocks()
{
    static const fs::path dir = [] {
        const fs::path d = g_dir / "mixed";
        fs::create_directory(d);
        for (const char* mesh : {"5339", "5340"})
            for (int r = 0; r < 8; ++r)
                for (int w = 0; w < 8; ++w) {
                    const std::string code = std::string(mesh) + std::to_string(r) + std::to_string(w);
                    WriteSheet(d / (code + ".mem"), korvale::mesh::MaxRowCount, code);
                }
        std::vector<korvale::demgen::ZipEntry> entries;
        for (const std::string& code : korvale::demgen::TileCodesIn(korvale::dem::DemProduct::Dem5A, "523874")) {
            korvale::demgen::TileOptions tile;
            tile.Product = korvale::dem::DemProduct::Dem5A;
            tile.Code = code;
            entries.push_back({korvale::demgen::TileFileName(tile), korvale::demgen::TileXml(tile)});
        }
        if (entries.size() != 100) std::abort();
        korvale::demgen::WriteZip((d / korvale::demgen::ArchiveFileName(korvale::dem::DemProduct::Dem5A, "523874")).string(),
                                  entries, "2016-10-01");
        korvale::demgen::TileOptions ten;
        ten.Product = korvale::dem::DemProduct::Dem10B;
        ten.Code = "533945";
        const std::string xml = korvale::demgen::TileXml(ten);
        std::ofstream(d / korvale::demgen::TileFileName(ten), std::ios::binary)
            .write(xml.data(), static_cast<std::streamsize>(xml.size()));
        return d;
    }();
    return dir;
}

// The process's peak resident memory in bytes since it was last reset.
double PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kib = 0;
            fields >> kib;
            return kib * 1024.0;
        }
    return 0.0;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_LoadAll229(benchmark::State& state)
{
    const fs::path& dir = MixedBlocks();
    double peak = 0.0;
    double budgetPeak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        StartViewerOn(dir, 229);
        ResetPeakResident();
        korvale::base::ProcessMemoryBudget().ResetHighWater();
        state.ResumeTiming();

        FFileInfo->LoadAll->trigger();
        QEventLoop loop;
        int ended = 0;
        const auto onEnd = QObject::connect(FFileInfo, &TFFileInfo::LoadFinished, [&](int, bool ok) {
            if (!ok) std::abort();
            if (++ended == 229) loop.quit();
        });
        loop.exec();
        QObject::disconnect(onEnd);
        DrawFrame();

        state.PauseTiming();
        peak = PeakResidentBytes();
        budgetPeak = static_cast<double>(korvale::base::ProcessMemoryBudget().HighWater());
        korvale::app::DestroyWindows();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MiB"] = peak / (1024.0 * 1024.0);
    state.counters["budget_peak_MiB"] = budgetPeak / (1024.0 * 1024.0);
}

BENCHMARK(BM_ConvertOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadInViewer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ConvertTileOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadTileInViewer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_FrameOfLoadedBlock)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Load256)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LoadAll229)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir work;
    QTemporaryDir config;
    if (!work.isValid() || !config.isValid()) return 1;
    // Neither the user's remembered directory nor anything else of theirs.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    g_dir = fs::path(work.path().toStdString());
    WriteSheet(g_dir / "big.mem", 999);
    WriteSheet(g_dir / "small.mem", 1);
    {
        korvale::demgen::TileOptions tile;
        tile.Product = korvale::dem::DemProduct::Dem10B;
        tile.Code = "533945";
        tile.Classes = korvale::demgen::ClassScheme::Bottom;
        const std::string xml = korvale::demgen::TileXml(tile);
        fs::create_directory(g_dir / "tiles");
        std::ofstream(TenMetreTile(), std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
    }
    fs::current_path(g_dir);

    QSurfaceFormat::setDefaultFormat(korvale::plot::ViewerSurfaceFormat());
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
