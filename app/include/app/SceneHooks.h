// What the plot window is given to show the blocks of the store: its hooks
// (draw, pick, report, position, bounds, legend, profile) over one scene in
// which every block is placed in one frame and coloured as the window's look
// asks (relief maps and ramps made per block on a worker), the profile
// window, and the datum shift that places a Tokyo sheet there through the
// GIS module. The main window owns one and installs it
// when the plot window is first shown.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QString>
#include <QThreadPool>

#include "block/BlockGeo.h"
#include "block/MeshStore.h"

class QImage;

namespace korvale::block {
class SceneColors;
class SceneFrame;
class SceneRenderer;
}

namespace korvale::plot {
class ProfileWindow;
class TFPlot;
struct Profile;
}

namespace korvale::app {

class SceneHooks {
public:
    /// report(hit) gives the pick text of a hit (its selection name less
    /// one); picture(image) saves the view's picture; profile(tab, csv)
    /// saves a profile that starts on tab's block as CSV.
    SceneHooks(const korvale::block::MeshStore& store, std::function<QString(std::uint32_t hit)> report,
               std::function<void(const QImage&)> picture,
               std::function<void(int tab, const std::string& csv)> profile = {});
    ~SceneHooks();
    SceneHooks(const SceneHooks&) = delete;
    SceneHooks& operator=(const SceneHooks&) = delete;

    /// Sets the plot window's hooks and legend to this scene's.
    void Install(korvale::plot::TFPlot& plot);

    /// Where the camera looks after tab's block is loaded: its center, placed
    /// in the frame.
    void CenterOn(korvale::plot::TFPlot& plot, int tab);

    const korvale::block::SceneFrame& Frame() const { return *m_frame; }
    /// The profile window, made with the first profile; null before.
    korvale::plot::ProfileWindow* Profiles() const { return m_profiles; }
    /// Waits until the colours being made on workers are made (for tests
    /// and shutdown); they are delivered by the event loop after.
    void WaitForColours();

private:
    const korvale::block::MeshStore& m_store;
    std::function<QString(std::uint32_t)> m_report;
    std::function<void(const QImage&)> m_picture;
    std::function<void(int, const std::string&)> m_profile;
    std::shared_ptr<korvale::block::SceneFrame> m_frame;
    std::shared_ptr<korvale::block::SceneRenderer> m_renderer;
    std::shared_ptr<korvale::block::SceneColors> m_colours;
    korvale::plot::ProfileWindow* m_profiles = nullptr;
    int m_profileTab = -1;
    // The look the legend shows: its kind and range.
    int m_legendKind = -1;
    double m_legendLow = 0.0, m_legendHigh = 0.0;
    QThreadPool m_colourPool;

    void ShowProfile(korvale::plot::TFPlot& plot, std::uint32_t from, std::uint32_t to);
    void UpdateLegend(korvale::plot::TFPlot& plot);
    void StartColours(korvale::plot::TFPlot& plot, int kind);
};

/// The shift of the Tokyo datum to JGD2011 by the GIS module of the programs
/// in gisDirectory (loaded on first use, on whichever thread asks): false
/// where the module cannot be loaded or maps nothing.
korvale::block::DatumShift GisDatumShift(std::filesystem::path gisDirectory);

}  // namespace korvale::app
