// The few lines that hand the scene of the loaded blocks to OpenGL: the
// frames that block/scene plans (blocks and groups of rows outside the view
// skipped, distant ones thinned to what the screen can show), as points or
// as a lit surface, and each block's outline in cyan.
#pragma once

#include <cstddef>
#include <memory>

#include "block/MeshStore.h"
#include "block/scene/BlockWalk.h"
#include "block/scene/SceneCache.h"
#include "block/scene/SceneFrame.h"
#include "plot/FrameView.h"

namespace korvale::block {

/// The size of a drawn point at first, pixels (FrameView::PointSize after).
inline constexpr float PointSizePixels = korvale::plot::DefaultPointSize;

/// Draws frames of the store as PlanFrame plans them, keeping its cache from
/// frame to frame.
class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    /// Draws tabs 0..LastTab: the rows of each block converted so far, as
    /// points of view.PointSize pixels or, for view.Style Surface, triangles lit by
    /// light 0 with the band colours as material; then every tab's outline
    /// (DrawOutlines). Needs a current compatibility context whose matrices
    /// and viewport are the view's; leaves the client arrays and the lighting
    /// off. Each block is placed as frame places it (null: where its points
    /// lie) and coloured as colours has it (null: its bands); a surface
    /// draped with a relief map is not lit again, its colours are shaded.
    void Draw(const MeshStore& store, const korvale::plot::FrameView& view, const SceneFrame* frame = nullptr,
              const SceneColors* colours = nullptr);

    /// Every point, or every grid cell, however far it lies: the picture that
    /// the thinned one is measured against. Off at first.
    void SetFullDetail(bool full) { m_fullDetail = full; }
    const SceneDrawStats& Stats() const { return m_stats; }
    /// Bytes the cached groups hold.
    std::size_t CachedBytes() const { return m_cache->Bytes(); }

private:
    std::unique_ptr<SceneCache> m_cache;
    std::unique_ptr<FramePlan> m_plan;
    SceneDrawStats m_stats;
    bool m_fullDetail = false;
};

/// The four edges of the outline of every tab 0..LastTab in cyan (0, 255,
/// 255), south-west to north-west to north-east to south-east and back, at
/// the corners' own y of 0 (outlines are never raised); also for a block
/// without points. Placed as frame places each block.
void DrawOutlines(const MeshStore& store, const SceneFrame* frame = nullptr);

}  // namespace korvale::block
