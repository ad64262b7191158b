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
        if (datum != korvale::dem::DemDatum::Tokyo) return true;
        if (n == 0) return true;
        korvale::gis::GisModule* gis = nullptr;
        try {
            gis = &korvale::gis::LoadGisModule(gisDirectory);
        } catch (const std::exception&) {
            return false;
        }
        std::vector<double> box{longitudes[0], latitudes[0], longitudes[0], latitudes[0]};
        for (std::size_t i = 1; i < n; ++i) {
            box[0] = std::min(box[0], longitudes[i]);
            box[1] = std::min(box[1], latitudes[i]);
            box[2] = std::max(box[2], longitudes[i]);
            box[3] = std::max(box[3], latitudes[i]);
        }
        // The transformation a warp of the sheet to JGD2011 takes there, as
        // the converter's --tiles takes it.
        const korvale::gis::WebGridMapping mapping =
            gis->MappingToWebGrid("EPSG:" + std::to_string(korvale::dem::EpsgOfDatum(datum)), box);
        if (!mapping.Map) return false;
        std::vector<double> x(longitudes, longitudes + n), y(latitudes, latitudes + n);
        mapping.Map(n, x.data(), y.data());
        for (std::size_t i = 0; i < n; ++i)
            if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
        std::copy(x.begin(), x.end(), longitudes);
        std::copy(y.begin(), y.end(), latitudes);
        return true;
    };
}

}  // namespace korvale::app
