#include "block/scene/BlockWalk.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "block/MeshScene.h"
#include "plot/Picking.h"

namespace korvale::block {

void FramePlan::Begin(bool surface)
{
    m_surface = surface;
    m_calls.clear();
    m_run = {};
    m_points.clear();
    m_colors.clear();
    m_normals.clear();
    m_triangles.clear();
}

void FramePlan::StoreRun(const MeshPoint* points, const std::uint8_t* colors, int first, int end, float lift,
                         const Placement* place)
{
    if (place && place->Identity) place = nullptr;
    if (points == m_run.Points && colors == m_run.Colors && first == m_run.First + m_run.Count && lift == m_run.Lift &&
        place == m_run.Place) {
        m_run.Count = end - m_run.First;
        return;
    }
    FlushRun();
    m_run = {points, colors, nullptr, nullptr, first, end - first, lift, place};
}

void FramePlan::Copy(const detail::Chunk& chunk, float lift, const Placement* place)
{
    if (place && place->Identity) place = nullptr;
    if (chunk.Points.size() >= BatchedVertices) {
        FlushRun();
        const auto count = m_surface ? chunk.Triangles.size() : chunk.Points.size();
        m_calls.push_back({chunk.Points.data(), chunk.Colors.data(), chunk.Normals.data(), chunk.Triangles.data(), 0,
                           static_cast<int>(count), lift, place});
        return;
    }
    const auto base = static_cast<std::uint32_t>(m_points.size());
    for (const MeshPoint& p : chunk.Points) {
        const float y = lift != 0.0f ? static_cast<float>(static_cast<double>(p.y) + lift) : p.y;
        if (place) {
            const PlaneXZ at = place->Apply(p.x, p.z);
            m_points.push_back({static_cast<float>(at.X), y, static_cast<float>(at.Z)});
        } else {
            m_points.push_back({p.x, y, p.z});
        }
    }
    m_colors.insert(m_colors.end(), chunk.Colors.begin(), chunk.Colors.end());
    m_normals.insert(m_normals.end(), chunk.Normals.begin(), chunk.Normals.end());
    for (const std::uint32_t v : chunk.Triangles) m_triangles.push_back(base + v);
}

void FramePlan::Finish()
{
    FlushRun();
    if (m_points.empty()) return;
    const auto count = m_surface ? m_triangles.size() : m_points.size();
    m_calls.push_back({m_points.data(), m_colors.data(), m_normals.data(), m_triangles.data(), 0,
                       static_cast<int>(count), 0.0f});
}

void FramePlan::FlushRun()
{
    if (m_run.Count > 0) m_calls.push_back(m_run);
    m_run = {};
}

namespace {

// One frame's walk over the groups of the blocks: which are in view, and at
// which row and column step each is drawn.
class BlockWalk {
public:
    BlockWalk(SceneCache& cache, SceneDrawStats& stats, FramePlan& plan, const korvale::plot::FrameView& view,
              bool fullDetail, const SceneFrame* frame, const SceneColors* colours)
        : m_cache(cache), m_stats(stats), m_plan(plan), m_view(view), m_frame(frame), m_colours(colours),
          m_viewClip(korvale::plot::Multiply(view.Projection, view.ModelView)), m_modelView(view.ModelView),
          m_clip(m_viewClip), m_volume(m_clip), m_fullDetail(fullDetail),
          m_surface(view.Style == korvale::plot::DrawStyle::Surface),
          m_target(m_surface ? SurfaceSpacingPixels
                             : PointSpacingPixels * view.PointSize / korvale::plot::DefaultPointSize)
    {
    }

    void Walk(const MeshStore& store, int tab)
    {
        const BlockView view = ViewOfSlot(store, tab);
        if (view.PointCount == 0 || !store.Colors[tab]) return;
        const auto [colors, colourNumber] =
            m_colours ? m_colours->ColorsOf(store, tab) : std::pair{store.Colors[tab].get(), std::uint64_t{0}};
        const int rows = detail::ConvertedRows(view);
        if (rows == 0) return;
        m_tab = tab;
        m_blockView = &view;
        m_seaView = SeaViewOfSlot(store, tab);
        m_colors = colors;
        m_colourNumber = colourNumber;
        m_lift = LiftOf(store, tab);
        m_rows = rows;
        m_block = &m_cache.Refresh(store, tab, view, rows);
        // Boxes and steps in the block's own coordinates, through its placement.
        m_place = m_frame ? &m_frame->Of(tab) : nullptr;
        if (m_place && m_place->Identity) m_place = nullptr;
        const korvale::plot::Mat4 model = m_place ? m_place->Model() : korvale::plot::IdentityMatrix();
        m_modelView = m_place ? korvale::plot::Multiply(m_view.ModelView, model) : m_view.ModelView;
        m_clip = m_place ? korvale::plot::Multiply(m_viewClip, model) : m_viewClip;
        m_volume = korvale::plot::ViewVolume(m_clip);
        const int drawnBefore = m_stats.GroupsDrawn;
        Visit(m_block->Depth, 0);
        if (m_stats.GroupsDrawn > drawnBefore)
            ++m_stats.BlocksDrawn;
        else
            ++m_stats.BlocksSkipped;
    }

private:
    // The box's corner nearest to the eye: the model-view's third row gives
    // minus the eye depth, linear in each coordinate.
    std::array<double, 3> NearestCorner(const RowBox& box) const
    {
        const auto& m = m_modelView;
        return {m[2] > 0.0 ? box.Max.x : box.Min.x, m[6] > 0.0 ? box.Max.y : box.Min.y,
                m[10] > 0.0 ? box.Max.z : box.Min.z};
    }

    // Window pixels from the scene point p to p + (dx, 0, dz); 0 where either
    // lies on or behind the eye's plane.
    double PixelsAlong(const std::array<double, 3>& p, double dx, double dz) const
    {
        const auto window = [this](double x, double y, double z, double& wx, double& wy) {
            const auto& m = m_clip;
            const double w = m[3] * x + m[7] * y + m[11] * z + m[15];
            if (!(w > 0.0)) return false;
            wx = (m[0] * x + m[4] * y + m[8] * z + m[12]) / w * 0.5 * m_view.Viewport[2];
            wy = (m[1] * x + m[5] * y + m[9] * z + m[13]) / w * 0.5 * m_view.Viewport[3];
            return true;
        };
        double ax = 0, ay = 0, bx = 0, by = 0;
        if (!window(p[0], p[1], p[2], ax, ay) || !window(p[0] + dx, p[1], p[2] + dz, bx, by)) return 0.0;
        return std::hypot(bx - ax, by - ay);
    }

    void Visit(int level, int index)
    {
        const int span = LeafRows << level;
        const int first = index * span;
        if (first >= m_rows) return;
        const int end = std::min(first + span, m_rows);
        RowBox box = m_block->Boxes[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)];
        if (box.IsEmpty()) return;
        box.Min.y = static_cast<float>(static_cast<double>(box.Min.y) + m_lift);
        box.Max.y = static_cast<float>(static_cast<double>(box.Max.y) + m_lift);
        if (!m_volume.MayContain(box)) return;

        // How far apart neighbouring points show where the group is nearest
        // to the eye, along the rows and from row to row: elsewhere in the
        // group they lie closer.
        int rowStep = 1, columnStep = 1;
        if (!m_fullDetail) {
            const auto corner = NearestCorner(box);
            const auto& steps = m_block->Steps;
            const double along = PixelsAlong(corner, steps.ColumnX, steps.ColumnZ);
            const double across = PixelsAlong(corner, steps.RowX, steps.RowZ);
            if (along > 0.0 && across > 0.0) {
                rowStep = detail::DetailStep(across, m_target);
                columnStep = detail::DetailStep(along, m_target);
            }
        }
        // A group is drawn whole only at a step of at least its share of the
        // rows, and never at a step beyond its own rows, so that its first row
        // is one of the rows drawn and every group covers its own stretch.
        if (level > 0 && rowStep < (1 << level)) {
            Visit(level - 1, 2 * index);
            Visit(level - 1, 2 * index + 1);
            return;
        }
        rowStep = std::min(rowStep, span);
        DrawGroup(level, index, first, end, span, rowStep, columnStep);
    }

    void DrawGroup(int level, int index, int first, int end, int span, int rowStep, int columnStep)
    {
        ++m_stats.GroupsDrawn;
        const BlockView& view = *m_blockView;
        const bool sea = m_block->Sea[static_cast<std::size_t>(level)][static_cast<std::size_t>(index)] != 0;
        if (!m_surface && rowStep == 1 && columnStep == 1 && !sea) {
            // Every point, at its stored height: straight from the store.
            const int from = view.RowStart(first), to = view.RowStart(end);
            m_plan.StoreRun(view.Points, m_colors, from, to, m_lift, m_place);
            m_stats.Points += to - from;
            return;
        }
        const std::uint64_t key = SceneCache::GroupKey(m_tab, level, index, rowStep, columnStep, m_surface);
        const detail::Chunk* chunk = nullptr;
        if (m_surface) {
            // Normals reach a step beyond the rows that are drawn.
            const int stamp = std::min(m_rows, first + span + 2 * rowStep);
            chunk = &m_cache.Group(key, m_tab, view, stamp, m_colourNumber, [&](detail::Chunk& c) {
                detail::BuildSurface(view, m_colors, m_block->Steps, first, end, m_rows, rowStep, columnStep, c, Sea());
            });
            m_stats.Triangles += static_cast<std::int64_t>(chunk->Triangles.size() / 3);
        } else {
            chunk = &m_cache.Group(key, m_tab, view, end, m_colourNumber, [&](detail::Chunk& c) {
                detail::BuildPoints(view, m_colors, first, end, rowStep, columnStep, c, Sea());
            });
            m_stats.Points += static_cast<std::int64_t>(chunk->Points.size());
        }
        if (!chunk->Points.empty()) m_plan.Copy(*chunk, m_lift, m_place);
    }

    // The block's sea cells without a height, where it has them.
    const BlockView* Sea() const { return m_seaView.Points ? &m_seaView : nullptr; }

    SceneCache& m_cache;
    SceneDrawStats& m_stats;
    FramePlan& m_plan;
    const korvale::plot::FrameView& m_view;
    const SceneFrame* m_frame;
    const SceneColors* m_colours;
    const korvale::plot::Mat4 m_viewClip;
    // The block's: the view's times its placement.
    korvale::plot::Mat4 m_modelView;
    korvale::plot::Mat4 m_clip;
    korvale::plot::ViewVolume m_volume;
    const Placement* m_place = nullptr;
    const bool m_fullDetail;
    const bool m_surface;
    const double m_target;

    const SceneCache::Block* m_block = nullptr;
    const BlockView* m_blockView = nullptr;
    BlockView m_seaView;
    const std::uint8_t* m_colors = nullptr;
    std::uint64_t m_colourNumber = 0;
    int m_tab = 0;
    int m_rows = 0;
    float m_lift = 0.0f;
};

}  // namespace

void PlanFrame(const MeshStore& store, const korvale::plot::FrameView& view, bool fullDetail, SceneCache& cache,
               FramePlan& plan, SceneDrawStats& stats, const SceneFrame* frame, const SceneColors* colours)
{
    stats = {};
    cache.BeginFrame(store);
    plan.Begin(view.Style == korvale::plot::DrawStyle::Surface);
    BlockWalk walk(cache, stats, plan, view, fullDetail, frame, colours);
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    for (int tab = 0; tab <= last; ++tab) walk.Walk(store, tab);
    plan.Finish();
    // Only copies this frame did not draw may go, so the plan's stay.
    cache.Evict();
}

}  // namespace korvale::block
