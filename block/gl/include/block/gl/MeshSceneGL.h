// The few lines that hand the loaded blocks to OpenGL: frames that cost what
// is on screen (blocks and groups of rows outside the view skipped, distant
// ones thinned to what the screen can show), as points or as a lit surface;
// each block's outline in cyan; and the pick pass that finds the point under
// the pointer on the CPU at full density.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "block/MeshStore.h"
#include "plot/FrameView.h"
#include "plot/Picking.h"

namespace korvale::block {

/// What the latest frame drew.
struct SceneDrawStats {
    int BlocksDrawn = 0;    // blocks with at least one group of rows drawn
    int BlocksSkipped = 0;  // blocks with converted rows of which none was in view
    int GroupsDrawn = 0;    // groups of rows drawn, each at one row and column step
    std::int64_t Points = 0;
    std::int64_t Triangles = 0;
};

/// Points drawn this far apart at most, in pixels: dots of 3 pixels still
/// overlap, so the view is covered as by every point and thinning does not
/// show as holes.
inline constexpr double PointSpacingPixels = 2.5;
/// The cells of a surface are at most this many pixels wide: a surface has
/// no holes however wide its cells, and a frame of it costs what its
/// triangles do, so its cells may be wider than the points' spacing.
inline constexpr double SurfaceSpacingPixels = 6.0;

/// Draws frames of the store. Blocks, and groups of 32 rows within them, whose
/// boxes (RowBoxes, at the drawn heights) lie outside the view are skipped;
/// the rest are drawn at the row and column steps (powers of two) that keep
/// neighbouring points PointSpacingPixels apart at most where the group is
/// nearest to the eye (cells SurfaceSpacingPixels for a surface), every point
/// where they lie farther apart. Heights are drawn as the pick tests them: the
/// sea flat at sea level (DrawnHeight), the SelectedTab block raised by
/// SelectedLift. Groups thinned, lying at sea or drawn as a surface are kept
/// in a cache of their own, bounded in size; full groups of points are drawn
/// straight from the store's Points and Colors arrays, and the small copies
/// of a frame go to the GL together, so that a frame of many far blocks is a
/// few draw calls.
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws tabs 0..LastTab: the rows of each block converted so far, as
    /// points of 3 pixels or, for view.Style Surface, triangles lit by light 0
    /// with the band colours as material; then every tab's outline in cyan at
    /// y 0 (also for a block without points). Needs a current compatibility
    /// context whose matrices and viewport are the view's; leaves the client
    /// arrays and the lighting off.
    void Draw(const MeshStore& store, const korvale::plot::FrameView& view);

    /// Every point, or every grid cell, however far it lies: the picture that
    /// the thinned one is measured against. Off at first.
    void SetFullDetail(bool full) { m_fullDetail = full; }
    const SceneDrawStats& Stats() const { return m_stats; }
    /// Bytes the cached groups hold.
    std::size_t CachedBytes() const;

    /// What is kept from frame to frame (defined with the drawing).
    struct Cache;

private:
    std::unique_ptr<Cache> m_cache;
    SceneDrawStats m_stats;
    bool m_fullDetail = false;
};

/// The pick pass of the scene on the CPU: tests every converted point, at full
/// density and at the height it is drawn at (the sea at sea level, the
/// selected block lifted), under SelectionName(tab, point), in store order.
/// Blocks and rows whose drawn bounds miss the pick volume are skipped whole,
/// so the cost follows the points near the pointer. Issues no GL call.
void DrawMeshesForPick(const MeshStore& store, korvale::plot::PickPass& pass);

/// What every frame drew before frames followed the view: every converted
/// point at its stored height, straight from the store's arrays, and the
/// outlines. Kept to measure the renderer against.
void DrawEveryPoint(const MeshStore& store);

/// The pick pass in OpenGL selection mode, one name per point: for each point
/// glLoadName(SelectionName(tab, point)), glPushName(1), the point at its
/// drawn height, glPopName. Expects selection mode with one name already
/// pushed. The reference that the CPU pick is checked and measured against.
void DrawMeshesForSelection(const MeshStore& store);

}  // namespace korvale::block
