// One frame of the scene worked out free of GL: which blocks, and groups of
// rows within them, lie in the view, at which row and column step each is
// drawn so that it costs what the screen can show, and the few draw calls
// that hand them over. The GL room only sets the arrays and issues the calls.
#pragma once

#include <cstdint>
#include <vector>

#include "block/MeshStore.h"
#include "block/scene/SceneCache.h"
#include "block/scene/SceneColors.h"
#include "block/scene/SceneDetail.h"
#include "block/scene/SceneFrame.h"
#include "plot/FrameView.h"

namespace korvale::block {

/// What the latest frame drew.
struct SceneDrawStats {
    int BlocksDrawn = 0;    // blocks with at least one group of rows drawn
    int BlocksSkipped = 0;  // blocks with converted rows of which none was in view
    int GroupsDrawn = 0;    // groups of rows drawn, each at one row and column step
    std::int64_t Points = 0;
    std::int64_t Triangles = 0;
};

/// Points drawn this far apart at most, in pixels, for dots of 3 pixels (in
/// proportion for other sizes): dots still overlap, so the view is covered
/// as by every point and thinning does not show as holes.
inline constexpr double PointSpacingPixels = 2.5;
/// The cells of a surface are at most this many pixels wide: a surface has
/// no holes however wide its cells, and a frame of it costs what its
/// triangles do, so its cells may be wider than the points' spacing.
inline constexpr double SurfaceSpacingPixels = 6.0;

/// One draw call: vertices in scene units with their band colours (red,
/// green, blue bytes), drawn as points, or for a surface as triangles lit by
/// their normals, raised by Lift and placed in the frame by Place (null: as
/// they are).
struct DrawCall {
    const MeshPoint* Points = nullptr;
    const std::uint8_t* Colors = nullptr;
    const std::int8_t* Normals = nullptr;      // x, y, z per vertex, x 127; surfaces only
    const std::uint32_t* Triangles = nullptr;  // three vertex indices each; null for points
    int First = 0;                             // points: the first vertex drawn
    int Count = 0;                             // points drawn, or triangle indices
    float Lift = 0.0f;
    const Placement* Place = nullptr;
};

/// The draw calls of one frame, in the order they are to be made. Changing
/// the arrays of a call costs Mesa's software renderer as much as a few
/// hundred points, and a far scene is hundreds of small groups: full groups
/// go straight from the store, a block's neighbouring ones as one call, large
/// copies on their own, and the small copies are gathered into one batch
/// with their lift applied (y + lift rounded to float, as the pick tests
/// them) and placed in the frame (rounded to float), the last call.
class FramePlan {
public:
    /// Empties the plan for a frame of points or of a surface.
    void Begin(bool surface);
    /// Points [first, end) of a block's own arrays, raised by lift, placed
    /// by place (null: as they are; it must outlive the frame).
    void StoreRun(const MeshPoint* points, const std::uint8_t* colors, int first, int end, float lift,
                  const Placement* place = nullptr);
    /// A group's copy, raised by lift and placed; its arrays must outlive the frame.
    void Copy(const detail::Chunk& chunk, float lift, const Placement* place = nullptr);
    /// Adds the batch of small copies, if any, as the last call.
    void Finish();

    bool Surface() const { return m_surface; }
    const std::vector<DrawCall>& Calls() const { return m_calls; }

private:
    // Copies of fewer vertices than this join the batch.
    static constexpr std::size_t BatchedVertices = 4096;

    void FlushRun();

    bool m_surface = false;
    std::vector<DrawCall> m_calls;
    DrawCall m_run;  // the store run being extended
    std::vector<MeshPoint> m_points;
    std::vector<std::uint8_t> m_colors;
    std::vector<std::int8_t> m_normals;
    std::vector<std::uint32_t> m_triangles;
};

/// Plans a frame of tabs 0..LastTab as seen through view (its Style picks
/// points or a surface): the rows of each block converted so far. Blocks,
/// and groups of LeafRows << j rows within them, whose boxes (the rows'
/// boxes at their drawn heights, lifted) lie outside the view are skipped;
/// the rest are drawn at the row and column steps (powers of two) that keep
/// neighbouring points PointSpacingPixels apart at most where the group is
/// nearest to the eye (cells SurfaceSpacingPixels for a surface), or with
/// fullDetail every point. Heights are drawn as the pick tests them: the sea
/// flat at sea level (DrawnHeight), the SelectedTab block raised by
/// SelectedLift. Groups thinned, lying at sea or drawn as a surface come
/// from cache (which the frame begins and ends); full groups of points from
/// the store's Points and Colors arrays. Each block is placed as frame
/// places it (null: where its points lie), its boxes tested where it lands,
/// and coloured as colours has it (null: its bands). stats is set to what
/// the plan draws.
void PlanFrame(const MeshStore& store, const korvale::plot::FrameView& view, bool fullDetail, SceneCache& cache,
               FramePlan& plan, SceneDrawStats& stats, const SceneFrame* frame = nullptr,
               const SceneColors* colours = nullptr);

}  // namespace korvale::block
