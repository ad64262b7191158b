/*
 * Joins a plot window to the mesh store by filling the window's hooks for drawing, picking,
 * bounds, legend and profiles. The hooks share one scene frame, which is updated from the store
 * before placed positions are read from it. Colours are made on a small thread pool, delivered
 * back through the window's event loop, and followed by a redraw. Several hooks capture this
 * object, so it must outlive their last call.
 */
#include "app/SceneHooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QColor>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "block/MeshScene.h"
#include "block/gl/MeshSceneGL.h"
#include "block/scene/SceneColors.h"
#include "block/scene/SceneFrame.h"
#include "block/scene/SceneHeights.h"
#include "block/scene/ScenePick.h"
#include "block/scene/SceneProfile.h"
#include "gis/GisLoader.h"
#include "plot/GLPlot.h"
#include "plot/ProfileWindow.h"

namespace korvale::app {

// The frame, renderer and colours are shared pointers because the hooks and the colour watchers
// hold copies of their own, which keep them alive for as long as a callback may use them.
SceneHooks::SceneHooks(const korvale::block::MeshStore& store, std::function<QString(std::uint32_t)> report,
                       std::function<void(const QImage&)> picture,
                       std::function<void(int, const std::string&)> profile)
    : m_store(store), m_report(std::move(report)), m_picture(std::move(picture)), m_profile(std::move(profile)),
      m_frame(std::make_shared<korvale::block::SceneFrame>()),
      m_renderer(std::make_shared<korvale::block::SceneRenderer>()),
      m_colours(std::make_shared<korvale::block::SceneColors>())
{
    // Two blocks' colours at a time: the window stays with the loads' workers.
    m_colourPool.setMaxThreadCount(2);
}

// Blocks until the pool's running jobs have returned, so that no worker is still making colours
// while the members are destroyed.
SceneHooks::~SceneHooks() { WaitForColours(); }

void SceneHooks::WaitForColours() { m_colourPool.waitForDone(); }

namespace {

// A selection name less one as the block's tab and point.
std::pair<int, int> TabAndPoint(std::uint32_t hit)
{
    // The top 8 bits are the tab and the low 24 bits the point: 0x02000005 gives tab 2, point 5.
    // Neither can come out negative.
    return {static_cast<int>(hit >> 24), static_cast<int>(hit & 0xFFFFFFu)};
}

QColor ColorOf(const korvale::block::Rgb& c) { return QColor(c.R, c.G, c.B); }

}  // namespace

void SceneHooks::StartColours(korvale::plot::TFPlot& plot, int kind)
{
    // Jobs already under way count against the limit of two: with one outstanding, one more may
    // start.
    const int most = 2 - m_colours->Outstanding();
    if (most <= 0) return;
    QPointer<korvale::plot::TFPlot> window(&plot);
    auto colours = m_colours;
    for (korvale::block::SceneColors::Job& job :
         m_colours->Jobs(m_store, static_cast<korvale::block::ColourKind>(kind), most)) {
        // The watcher is a child of the plot and goes with it. It is connected before setFuture,
        // so that a job that ends at once is not missed.
        auto* watcher = new QFutureWatcher<korvale::block::SceneColors::Result>(&plot);
        QObject::connect(watcher, &QFutureWatcherBase::finished, &plot, [watcher, colours, window] {
            // Runs with the plot as context, in the plot's thread and not on the worker. A redraw
            // that reaches the draw hook calls StartColours again, which takes up the places freed
            // here.
            colours->Deliver(watcher->result());
            watcher->deleteLater();
            if (window) window->Redraw();
        });
        // The job is moved into the closure, because the loop's element is gone by the time the
        // worker runs.
        watcher->setFuture(QtConcurrent::run(&m_colourPool, [job = std::move(job)] {
            return korvale::block::SceneColors::Make(job);
        }));
    }
}

void SceneHooks::UpdateLegend(korvale::plot::TFPlot& plot)
{
    const korvale::block::ColourKind kind = korvale::block::KindOf(plot.Colours(), plot.Relief());
    const korvale::block::HeightRange& range = m_colours->Range();
    const bool ranged = kind == korvale::block::ColourKind::Ramp || kind == korvale::block::ColourKind::Grey;
    // The height range counts only for the two ranged kinds. A ramp going from 0–100 to 0–120
    // rebuilds the legend; under another kind the same change does not.
    if (static_cast<int>(kind) == m_legendKind && (!ranged || (range.Low == m_legendLow && range.High == m_legendHigh)))
        return;
    m_legendKind = static_cast<int>(kind);
    m_legendLow = range.Low;
    m_legendHigh = range.High;
    const korvale::block::Legend legend = korvale::block::LegendOf(kind, range);
    std::vector<korvale::plot::LegendItem> items;
    for (const korvale::block::LegendLine& line : legend.Lines)
        items.push_back({ColorOf(line.Color), QString::fromStdString(line.Label)});
    plot.SetLegend(QString::fromStdString(legend.Title), items);
}

// Places both picked points in the common scene plane, samples the profile between them, draws its
// line in the plot and shows it in the profile window. Does nothing when either hit names no
// converted point.
void SceneHooks::ShowProfile(korvale::plot::TFPlot& plot, std::uint32_t from, std::uint32_t to)
{
    m_frame->Update(m_store);
    const auto placed = [&](std::uint32_t hit) -> std::optional<korvale::block::PlaneXZ> {
        const auto [tab, q] = TabAndPoint(hit);
        // Checked before indexing, as a hit may not match the store's present contents: with 100
        // converted points, 99 is accepted and 100 is not.
        if (tab > m_store.LastTab || q >= m_store.ConvertedCounts[static_cast<std::size_t>(tab)]) return std::nullopt;
        const korvale::block::MeshPoint& p = m_store.Points[static_cast<std::size_t>(tab)][static_cast<std::size_t>(q)];
        return m_frame->Of(tab).Apply(p.x, p.z);
    };
    const auto a = placed(from), b = placed(to);
    if (!a || !b) return;
    korvale::plot::Profile profile = korvale::block::ProfileBetween(m_store, *m_frame, *a, *b);
    std::vector<korvale::plot::Vec3> line;
    for (const korvale::plot::ProfileSample& s : profile.Samples) line.push_back(s.Scene);
    plot.SetProfileLine(std::move(line));
    // The save callback gets the first point's tab, even when the line ends in another block.
    m_profileTab = TabAndPoint(from).first;
    // One profile window is made on first use, owned by the plot and reused afterwards. Its hook
    // reads m_profileTab when saving, so it follows the latest profile.
    if (!m_profiles) {
        m_profiles = new korvale::plot::ProfileWindow(&plot);
        m_profiles->SaveHook = [this](const korvale::plot::Profile& shown) {
            if (m_profile) m_profile(m_profileTab, korvale::plot::ProfileCsv(shown));
        };
    }
    m_profiles->SetProfile(std::move(profile));
    m_profiles->show();
    m_profiles->raise();
}

void SceneHooks::Install(korvale::plot::TFPlot& plot)
{
    const korvale::block::MeshStore* store = &m_store;
    auto frame = m_frame;
    auto renderer = m_renderer;
    auto colours = m_colours;
    korvale::plot::TFPlot* window = &plot;
    // The frame is updated first, since the renderer places the blocks with it. The hook runs on
    // every draw, so StartColours and UpdateLegend both return early when there is nothing to do.
    plot.DrawHook = [this, store, frame, renderer, colours, window](const korvale::plot::FrameView& view) {
        frame->Update(*store);
        StartColours(*window, static_cast<int>(korvale::block::KindOf(view.Colours, view.Relief)));
        UpdateLegend(*window);
        renderer->Draw(*store, view, frame.get(), colours.get());
    };
    // Picks with the same frame as the drawing, so that a click meets the points where they are
    // shown.
    plot.PickHook = [store, frame](korvale::plot::PickPass& pass) {
        frame->Update(*store);
        korvale::block::DrawMeshesForPick(*store, pass, frame.get());
    };
    plot.ReportHook = [this](std::uint32_t hit) { return m_report(hit); };
    plot.BoundsHook = [store, frame]() -> std::optional<korvale::plot::SceneBox> {
        frame->Update(*store);
        const auto box = korvale::block::PlacedBounds(*store, *frame);
        if (!box) return std::nullopt;
        return korvale::plot::SceneBox{{box->Min.x, box->Min.y, box->Min.z}, {box->Max.x, box->Max.y, box->Max.z}};
    };
    plot.PictureHook = [this](const QImage& picture) { m_picture(picture); };
    plot.PositionHook = [store](std::uint32_t hit) {
        const auto [tab, q] = TabAndPoint(hit);
        return korvale::block::PositionOfPoint(*store, tab, q);
    };
    // Does the draw hook's colour and legend steps without drawing, taking the settings from the
    // window as there is no frame view.
    plot.LookHook = [this, window] {
        StartColours(*window, static_cast<int>(korvale::block::KindOf(window->Colours(), window->Relief())));
        UpdateLegend(*window);
    };
    plot.ProfileHook = [this, window](std::uint32_t from, std::uint32_t to) { ShowProfile(*window, from, to); };
    // The remembered legend belongs to this object and not to the window. It is forgotten here so
    // that UpdateLegend does not return early and leave a new plot without one.
    m_legendKind = -1;
    UpdateLegend(plot);
}

// Updates the frame first, so that the centre is right even before the next draw. Only the plane
// position is passed on, no height.
void SceneHooks::CenterOn(korvale::plot::TFPlot& plot, int tab)
{
    m_frame->Update(m_store);
    const korvale::block::PlaneXZ center = korvale::block::PlacedCenter(m_store, *m_frame, tab);
    plot.CenterView(center.X, center.Z);
}

korvale::block::DatumShift GisDatumShift(std::filesystem::path gisDirectory)
{
    // The function holds its own copy of the directory, so it can be called after the caller's
    // path is gone.
    return [gisDirectory](korvale::dem::DemDatum datum, std::size_t n, double* longitudes, double* latitudes) {
        return korvale::gis::ShiftToJgd2011(gisDirectory, datum, n, longitudes, latitudes);
    };
}

}  // namespace korvale::app
