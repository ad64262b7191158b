#include "app/SceneHooks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QColor>
#include <QImage>

#include "block/MeshScene.h"
#include "block/gl/MeshSceneGL.h"
#include "block/scene/SceneFrame.h"
#include "block/scene/ScenePick.h"
#include "gis/GisLoader.h"
#include "plot/GLPlot.h"

namespace korvale::app {

SceneHooks::SceneHooks(const korvale::block::MeshStore& store, std::function<QString(std::uint32_t)> report,
                       std::function<void(const QImage&)> picture)
    : m_store(store), m_report(std::move(report)), m_picture(std::move(picture)),
      m_frame(std::make_shared<korvale::block::SceneFrame>()),
      m_renderer(std::make_shared<korvale::block::SceneRenderer>())
{
}

SceneHooks::~SceneHooks() = default;

void SceneHooks::Install(korvale::plot::TFPlot& plot)
{
    const korvale::block::MeshStore* store = &m_store;
    auto frame = m_frame;
    auto renderer = m_renderer;
    plot.DrawHook = [store, frame, renderer](const korvale::plot::FrameView& view) {
        frame->Update(*store);
        renderer->Draw(*store, view, frame.get());
    };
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
    std::vector<korvale::plot::LegendItem> legend;
    for (const korvale::block::LegendLine& line : korvale::block::HeightLegend())
        legend.push_back({QColor(line.Color.R, line.Color.G, line.Color.B), QString::fromStdString(line.Label)});
    plot.SetLegend(QString::fromUtf8(korvale::block::HeightLegendTitle), legend);
}

void SceneHooks::CenterOn(korvale::plot::TFPlot& plot, int tab)
{
    m_frame->Update(m_store);
    const korvale::block::PlaneXZ center = korvale::block::PlacedCenter(m_store, *m_frame, tab);
    plot.CenterView(center.X, center.Z);
}

korvale::block::DatumShift GisDatumShift(std::filesystem::path gisDirectory)
{
    return [gisDirectory](korvale::dem::DemDatum datum, std::size_t n, double* longitudes, double* latitudes) {
        return korvale::gis::ShiftToJgd2011(gisDirectory, datum, n, longitudes, latitudes);
    };
}

}  // namespace korvale::app
