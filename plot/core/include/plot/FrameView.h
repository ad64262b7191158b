// What the plot window tells its draw hook about a frame: the matrices and
// the viewport it has loaded into the GL, and how the scene is to be drawn.
// The window knows nothing of what the hook draws; the hook needs the view to
// skip what lies outside it and to choose how densely to draw what is far.
#pragma once

#include <array>

#include "plot/Picking.h"

namespace korvale::plot {

/// The two ways the scene can be drawn: points (the default) or a shaded
/// surface over each block's grid.
enum class DrawStyle { Points, Surface };

/// How heights are coloured (C steps through them): the 200 m bands (the
/// default), a continuous ramp fitted to the heights loaded, or grey.
enum class HeightColours { Bands, Ramp, Grey };

/// What the scene is draped with (R steps through them): its heights'
/// colours, or a relief map computed from its grid.
enum class Drape { Heights, Hillshade, Cs, Slope, Openness };

/// The sizes of a drawn point, pixels (+ and - step through them); 3 at first.
inline constexpr float SmallestPointSize = 1.0f;
inline constexpr float LargestPointSize = 12.0f;
inline constexpr float DefaultPointSize = 3.0f;

struct FrameView {
    Mat4 Projection = IdentityMatrix();
    /// The camera's look-at times the vertical exaggeration (a scale of y):
    /// the hook draws in scene units at the stored heights.
    Mat4 ModelView = IdentityMatrix();
    /// x, y, width, height in device pixels.
    std::array<int, 4> Viewport{};
    DrawStyle Style = DrawStyle::Points;
    HeightColours Colours = HeightColours::Bands;
    Drape Relief = Drape::Heights;
    float PointSize = DefaultPointSize;
};

}  // namespace korvale::plot
