// What the plot window is given to show the blocks of the store: its hooks
// (draw, pick, report, bounds, legend) over one scene in which every block
// is placed in one frame, and the datum shift that places a Tokyo sheet
// there through the GIS module. The main window owns one and installs it
// when the plot window is first shown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QString>

#include "block/BlockGeo.h"
#include "block/MeshStore.h"

class QImage;

namespace korvale::block {
class SceneFrame;
class SceneRenderer;
}

namespace korvale::plot {
class TFPlot;
}

namespace korvale::app {

class SceneHooks {
public:
    /// report(hit) gives the pick text of a hit (its selection name less
    /// one); picture(image) saves the view's picture.
    SceneHooks(const korvale::block::MeshStore& store, std::function<QString(std::uint32_t hit)> report,
               std::function<void(const QImage&)> picture);
    ~SceneHooks();
    SceneHooks(const SceneHooks&) = delete;
    SceneHooks& operator=(const SceneHooks&) = delete;

    /// Sets the plot window's hooks and legend to this scene's.
    void Install(korvale::plot::TFPlot& plot);

    /// Where the camera looks after tab's block is loaded: its center, placed
    /// in the frame.
    void CenterOn(korvale::plot::TFPlot& plot, int tab);

    const korvale::block::SceneFrame& Frame() const { return *m_frame; }

private:
    const korvale::block::MeshStore& m_store;
    std::function<QString(std::uint32_t)> m_report;
    std::function<void(const QImage&)> m_picture;
    std::shared_ptr<korvale::block::SceneFrame> m_frame;
    std::shared_ptr<korvale::block::SceneRenderer> m_renderer;
};

/// The shift of the Tokyo datum to JGD2011 by the GIS module of the programs
/// in gisDirectory (loaded on first use, on whichever thread asks): false
/// where the module cannot be loaded or maps nothing.
korvale::block::DatumShift GisDatumShift(std::filesystem::path gisDirectory);

}  // namespace korvale::app
