#include "block/gl/MeshSceneGL.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#if defined(__APPLE__)
#include <OpenGL/gl.h>
#else
#include <GL/gl.h>
#endif

#include "SceneDetail.h"
#include "block/MeshScene.h"

namespace korvale::block {


namespace {

constexpr float PointSize = 3.0f;
// Rows of the smallest group; a group of level j has LeafRows << j rows.
constexpr int LeafRows = 32;
// The material's highlight the window sets up, and none.
const GLfloat WhiteHighlight[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat NoHighlight[] = {0.0f, 0.0f, 0.0f, 1.0f};
// The cache keeps the groups of the latest frames up to this size.
constexpr std::size_t CacheBudgetBytes = std::size_t{64} << 20;

// The tabs that are in use, never past the store's capacity.
int LastUsedTab(const MeshStore& store) { return std::min(store.LastTab, MaxMeshTabs - 1); }

float LiftOf(const MeshStore& store, int tab) { return tab == store.SelectedTab ? SelectedLift : 0.0f; }

// The height a point of tab i is drawn at: the sea at sea level, the selected
// block raised, the sum formed in double and rounded to float.
float DrawnY(float y, float lift)
{
    const float drawn = DrawnHeight(y);
    return lift != 0.0f ? static_cast<float>(static_cast<double>(drawn) + lift) : drawn;
}

// The four edges of each outline, south-west -> north-west -> north-east ->
// south-east -> back, at the corners' own y of 0 (outlines are never raised),
// tabs 0..last in order.
void DrawOutlines(const MeshStore& store, int last)
{
    glColor3ub(0, 255, 255);
    glBegin(GL_LINES);
    for (int tab = 0; tab <= last; ++tab) {
        const auto& corners = store.Outlines[tab];
        for (int e = 0; e < 4; ++e) {
            const MeshPoint& a = corners[e];
            const MeshPoint& b = corners[(e + 1) % 4];
            glVertex3f(a.x, a.y, a.z);
            glVertex3f(b.x, b.y, b.z);
        }
    }
    glEnd();
}

// The box of one row: the store's, or where a block has none, its points'.
RowBox RowBoxOf(const BlockView& block, const RowBox* rows, int r)
{
    if (rows) return detail::UnionOfRows(rows, r, r + 1);
    RowBox b = RowBox::Empty();
    for (int q = block.RowStart(r); q < block.RowStart(r + 1); ++q) b.Add({block.Points[q], block.Points[q]});
    return b;
}

}  // namespace

// What the renderer keeps between frames: per block the boxes of its groups
// of rows (made again when rows arrive), and the groups it has drawn from
// copies (thinned, at sea, or surfaces), dropped oldest first when they
// outgrow the budget.
struct SceneRenderer::Cache {
    struct Block {
        const MeshPoint* Points = nullptr;
        int PointCount = -1;
        int Rows = -1;
        int Depth = 0;                         // levels above the leaves
        std::vector<std::vector<RowBox>> Boxes;  // [level][index], drawn heights, not lifted
        std::vector<std::vector<char>> Sea;    // whether the group holds sea points
        detail::GridSteps Steps;
    };
    struct Entry {
        detail::Chunk Chunk;
        const MeshPoint* Points = nullptr;
        int PointCount = 0;
        int Stamp = 0;
        std::uint64_t LastFrame = 0;
    };

    std::array<Block, MaxMeshTabs> Blocks;
    std::unordered_map<std::uint64_t, Entry> Groups;
    std::size_t Bytes = 0;
    std::uint64_t Frame = 0;

    const Block& Refresh(const MeshStore& store, int tab, const BlockView& view, int rows)
    {
        Block& b = Blocks[static_cast<std::size_t>(tab)];
        if (b.Points == view.Points && b.PointCount == view.PointCount && b.Rows == rows) return b;
        b.Points = view.Points;
        b.PointCount = view.PointCount;
        b.Rows = rows;
        const RowBox* boxes = store.RowBoxes[tab].get();
        const int leaves = (rows + LeafRows - 1) / LeafRows;
        b.Depth = 0;
        while ((1 << b.Depth) < leaves) ++b.Depth;
        b.Boxes.assign(static_cast<std::size_t>(b.Depth + 1), {});
        b.Sea.assign(static_cast<std::size_t>(b.Depth + 1), {});
        for (int i = 0; i < leaves; ++i) {
            RowBox stored = RowBox::Empty();
            for (int r = i * LeafRows; r < std::min(rows, (i + 1) * LeafRows); ++r)
                stored.Add(RowBoxOf(view, boxes, r));
            b.Boxes[0].push_back(detail::Drawn(stored, 0.0f));
            b.Sea[0].push_back(!stored.IsEmpty() && IsSeaHeight(stored.Min.y));
        }
        for (int j = 1; j <= b.Depth; ++j) {
            const auto& below = b.Boxes[static_cast<std::size_t>(j - 1)];
            const auto& seaBelow = b.Sea[static_cast<std::size_t>(j - 1)];
            for (std::size_t i = 0; 2 * i < below.size(); ++i) {
                RowBox box = below[2 * i];
                char sea = seaBelow[2 * i];
                if (2 * i + 1 < below.size()) {
                    box.Add(below[2 * i + 1]);
                    sea = static_cast<char>(sea || seaBelow[2 * i + 1]);
                }
                b.Boxes[static_cast<std::size_t>(j)].push_back(box);
                b.Sea[static_cast<std::size_t>(j)].push_back(sea);
            }
        }
        b.Steps = detail::StepsOf(view, store.Outlines[tab], boxes, rows);
        return b;
    }

    // The group's copy, made again when the rows it draws have changed.
    const detail::Chunk& Group(std::uint64_t key, const BlockView& view, int stamp, const auto& build)
    {
        Entry& e = Groups[key];
        if (e.Points != view.Points || e.PointCount != view.PointCount || e.Stamp != stamp) {
            Bytes -= e.Chunk.Bytes();
            build(e.Chunk);
            Bytes += e.Chunk.Bytes();
            e.Points = view.Points;
            e.PointCount = view.PointCount;
            e.Stamp = stamp;
        }
        e.LastFrame = Frame;
        return e.Chunk;
    }

    void Evict()
    {
        if (Bytes <= CacheBudgetBytes) return;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> old;  // last frame, key
        for (const auto& [key, entry] : Groups)
            if (entry.LastFrame != Frame) old.emplace_back(entry.LastFrame, key);
        std::sort(old.begin(), old.end());
        for (const auto& [frame, key] : old) {
            if (Bytes <= CacheBudgetBytes) break;
            auto at = Groups.find(key);
            Bytes -= at->second.Chunk.Bytes();
            Groups.erase(at);
        }
    }
};

namespace {

// The steps of a group as log2, packed with the tab, level, index and style.
int Log2(int step)
{
    int n = 0;
    while ((1 << n) < step) ++n;
    return n;
}

std::uint64_t GroupKey(int tab, int level, int index, int rowStep, int columnStep, bool surface)
{
    return static_cast<std::uint64_t>(tab) << 40 | static_cast<std::uint64_t>(level) << 34 |
           static_cast<std::uint64_t>(index) << 8 | static_cast<std::uint64_t>(Log2(rowStep)) << 4 |
           static_cast<std::uint64_t>(Log2(columnStep)) << 1 | (surface ? 1u : 0u);
}

// A frame's draw calls. Changing the arrays of a call costs Mesa's software
// renderer as much as a few hundred points, and a far scene is hundreds of
// small groups: full groups go straight from the store, a block's neighbouring
// ones as one run, large copies on their own, and the small copies are
// gathered into one batch with their lift applied (y + lift rounded to float,
// as the pick tests them) and drawn at the end.
class FrameCalls {
public:
    explicit FrameCalls(bool surface) : m_surface(surface) {}

    void StoreRun(const MeshPoint* points, const std::uint8_t* colors, int first, int end, float lift)
    {
        if (points == m_runPoints && first == m_runEnd && lift == m_runLift) {
            m_runEnd = end;
            return;
        }
        FlushRun();
        m_runPoints = points;
        m_runColors = colors;
        m_runFirst = first;
        m_runEnd = end;
        m_runLift = lift;
    }

    void Copy(const detail::Chunk& chunk, float lift)
    {
        if (chunk.Points.size() >= BatchedVertices) {
            FlushRun();
            Arrays(chunk.Points.data(), chunk.Colors.data(), chunk.Normals.data());
            Lifted(lift, [&] {
                if (m_surface)
                    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(chunk.Triangles.size()), GL_UNSIGNED_INT,
                                   chunk.Triangles.data());
                else
                    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(chunk.Points.size()));
            });
            return;
        }
        const auto base = static_cast<std::uint32_t>(m_points.size());
        for (const MeshPoint& p : chunk.Points)
            m_points.push_back({p.x, lift != 0.0f ? static_cast<float>(static_cast<double>(p.y) + lift) : p.y, p.z});
        m_colors.insert(m_colors.end(), chunk.Colors.begin(), chunk.Colors.end());
        m_normals.insert(m_normals.end(), chunk.Normals.begin(), chunk.Normals.end());
        for (const std::uint32_t v : chunk.Triangles) m_triangles.push_back(base + v);
    }

    void Finish()
    {
        FlushRun();
        if (!m_points.empty()) {
            Arrays(m_points.data(), m_colors.data(), m_normals.data());
            if (m_surface)
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_triangles.size()), GL_UNSIGNED_INT,
                               m_triangles.data());
            else
                glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(m_points.size()));
        }
        m_points.clear();
        m_colors.clear();
        m_normals.clear();
        m_triangles.clear();
    }

private:
    // Copies of fewer vertices than this join the batch.
    static constexpr std::size_t BatchedVertices = 4096;

    void Arrays(const MeshPoint* points, const std::uint8_t* colors, const std::int8_t* normals)
    {
        glVertexPointer(3, GL_FLOAT, 0, points);
        glColorPointer(3, GL_UNSIGNED_BYTE, 0, colors);
        if (m_surface) glNormalPointer(GL_BYTE, 0, normals);
    }

    template <typename Draw>
    static void Lifted(float lift, Draw draw)
    {
        if (lift == 0.0f) {
            draw();
            return;
        }
        // The arrays cannot carry the lift, so the block is moved instead; on
        // screen this lands within a thousandth of a pixel of the vertices
        // (x, y + 30 rounded to float, z) that the pick tests.
        glPushMatrix();
        glTranslatef(0.0f, lift, 0.0f);
        draw();
        glPopMatrix();
    }

    void FlushRun()
    {
        if (m_runEnd > m_runFirst) {
            // MeshPoint is x, y, z floats: the block's points are the vertex array.
            glVertexPointer(3, GL_FLOAT, 0, m_runPoints);
            glColorPointer(3, GL_UNSIGNED_BYTE, 0, m_runColors);
            Lifted(m_runLift, [&] { glDrawArrays(GL_POINTS, m_runFirst, m_runEnd - m_runFirst); });
        }
        m_runPoints = nullptr;
        m_runFirst = m_runEnd = 0;
    }

    bool m_surface;
    const MeshPoint* m_runPoints = nullptr;
    const std::uint8_t* m_runColors = nullptr;
    int m_runFirst = 0;
    int m_runEnd = 0;
    float m_runLift = 0.0f;
    std::vector<MeshPoint> m_points;
    std::vector<std::uint8_t> m_colors;
    std::vector<std::int8_t> m_normals;
    std::vector<std::uint32_t> m_triangles;
};

// One frame's walk over the groups of the blocks: which are in view, and at
// which row and column step each is drawn.
class BlockWalk {
public:
    BlockWalk(SceneRenderer::Cache& cache, SceneDrawStats& stats, FrameCalls& calls,
              const korvale::plot::FrameView& view, bool fullDetail)
        : m_cache(cache), m_stats(stats), m_calls(calls), m_view(view),
          m_clip(korvale::plot::Multiply(view.Projection, view.ModelView)), m_volume(m_clip),
          m_fullDetail(fullDetail), m_surface(view.Style == korvale::plot::DrawStyle::Surface),
          m_target(m_surface ? SurfaceSpacingPixels : PointSpacingPixels)
    {
    }

    void Walk(const MeshStore& store, int tab)
    {
        const BlockView view = ViewOfSlot(store, tab);
        if (view.PointCount == 0 || !store.Colors[tab]) return;
        const int rows = detail::ConvertedRows(view);
        if (rows == 0) return;
        m_tab = tab;
        m_blockView = &view;
        m_colors = store.Colors[tab].get();
        m_lift = LiftOf(store, tab);
        m_rows = rows;
        m_block = &m_cache.Refresh(store, tab, view, rows);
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
        const auto& m = m_view.ModelView;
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
            m_calls.StoreRun(view.Points, m_colors, from, to, m_lift);
            m_stats.Points += to - from;
            return;
        }
        const std::uint64_t key = GroupKey(m_tab, level, index, rowStep, columnStep, m_surface);
        const detail::Chunk* chunk = nullptr;
        if (m_surface) {
            // Normals reach a step beyond the rows that are drawn.
            const int stamp = std::min(m_rows, first + span + 2 * rowStep);
            chunk = &m_cache.Group(key, view, stamp, [&](detail::Chunk& c) {
                detail::BuildSurface(view, m_colors, m_block->Steps, first, end, m_rows, rowStep, columnStep, c);
            });
            m_stats.Triangles += static_cast<std::int64_t>(chunk->Triangles.size() / 3);
        } else {
            chunk = &m_cache.Group(key, view, end, [&](detail::Chunk& c) {
                detail::BuildPoints(view, m_colors, first, end, rowStep, columnStep, c);
            });
            m_stats.Points += static_cast<std::int64_t>(chunk->Points.size());
        }
        if (!chunk->Points.empty()) m_calls.Copy(*chunk, m_lift);
    }

    SceneRenderer::Cache& m_cache;
    SceneDrawStats& m_stats;
    FrameCalls& m_calls;
    const korvale::plot::FrameView& m_view;
    const korvale::plot::Mat4 m_clip;
    const korvale::plot::ViewVolume m_volume;
    const bool m_fullDetail;
    const bool m_surface;
    const double m_target;

    const SceneRenderer::Cache::Block* m_block = nullptr;
    const BlockView* m_blockView = nullptr;
    const std::uint8_t* m_colors = nullptr;
    int m_tab = 0;
    int m_rows = 0;
    float m_lift = 0.0f;
};

}  // namespace

SceneRenderer::SceneRenderer() : m_cache(std::make_unique<Cache>()) {}
SceneRenderer::~SceneRenderer() = default;

std::size_t SceneRenderer::CachedBytes() const { return m_cache->Bytes; }

void SceneRenderer::Draw(const MeshStore& store, const korvale::plot::FrameView& view)
{
    m_stats = {};
    ++m_cache->Frame;
    glPointSize(PointSize);
    const int last = LastUsedTab(store);
    if (last < 0) return;

    const bool surface = view.Style == korvale::plot::DrawStyle::Surface;
    FrameCalls calls(surface);
    BlockWalk walk(*m_cache, m_stats, calls, view, m_fullDetail);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (surface) {
        // The light the window set up, the band colours as material, and
        // normals kept unit length under the exaggeration's scale.
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_NORMALIZE);
        // Ground is matte: without the material's highlight every slope that
        // faces the light would show a white spot.
        glMaterialfv(GL_FRONT, GL_SPECULAR, NoHighlight);
    }
    for (int i = 0; i <= last; ++i) walk.Walk(store, i);
    calls.Finish();
    if (surface) {
        glMaterialfv(GL_FRONT, GL_SPECULAR, WhiteHighlight);
        glDisable(GL_NORMALIZE);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    DrawOutlines(store, last);
    m_cache->Evict();
}

namespace {

// Points [first, end) of a tab. A slot holds fewer than 2^24 points, so the
// names of a run are consecutive.
void TestPoints(const MeshPoint* points, int first, int end, int tab, float lift, korvale::plot::PickPass& pass)
{
    if (first >= end) return;
    const std::uint32_t firstName = SelectionName(tab, first);
    for (int j = first; j < end; ++j) {
        const MeshPoint& p = points[j];
        pass.TestPoint(p.x, DrawnY(p.y, lift), p.z, firstName + static_cast<std::uint32_t>(j - first));
    }
}

// Rows are looked at in groups first: a block misses with one box test after a
// pass over its row boxes, a group with one more, and only rows inside a group
// that may hit are tested one by one.
constexpr int RowsPerGroup = 32;
static_assert(MaxBlockPoints < (1 << 24), "names of a slot's points must not wrap");

void PickBlock(const MeshStore& store, int tab, korvale::plot::PickPass& pass)
{
    const BlockView block = ViewOfSlot(store, tab);
    const int count = block.PointCount;
    if (count == 0) return;
    const MeshPoint* points = block.Points;
    const RowBox* rows = store.RowBoxes[tab].get();
    const float lift = LiftOf(store, tab);
    // Rows that are converted whole and boxed; points past them (a slot
    // without boxes) are tested one by one.
    const int boxedRows = rows ? detail::ConvertedRows(block) : 0;

    if (boxedRows > 0) {
        // Reused from pick to pick, so a pick allocates nothing once warm.
        thread_local std::vector<RowBox> groups;
        RowBox whole = RowBox::Empty();
        const int groupCount = (boxedRows + RowsPerGroup - 1) / RowsPerGroup;
        groups.resize(static_cast<std::size_t>(groupCount));
        for (int g = 0; g < groupCount; ++g) {
            groups[g] = detail::Drawn(
                detail::UnionOfRows(rows, g * RowsPerGroup, std::min(boxedRows, (g + 1) * RowsPerGroup)), lift);
            whole.Add(groups[g]);
        }
        if (pass.BoxMayHit(whole)) {
            for (int g = 0; g < groupCount; ++g) {
                if (!pass.BoxMayHit(groups[g])) continue;
                const int end = std::min(boxedRows, (g + 1) * RowsPerGroup);
                for (int r = g * RowsPerGroup; r < end; ++r) {
                    const RowBox row = detail::Drawn(detail::UnionOfRows(rows, r, r + 1), lift);
                    if (!pass.BoxMayHit(row)) continue;
                    TestPoints(points, block.RowStart(r), block.RowStart(r + 1), tab, lift, pass);
                }
            }
        }
    }
    TestPoints(points, boxedRows > 0 ? block.RowStart(boxedRows) : 0, count, tab, lift, pass);
}

// Points of tab i that may be drawn: the converted ones, never more than the
// slot holds, none while the slot has no array yet.
int DrawableCount(const MeshStore& store, int tab)
{
    if (!store.Points[tab]) return 0;
    return std::clamp(store.ConvertedCounts[tab], 0, store.PointCounts[tab]);
}

}  // namespace

void DrawMeshesForPick(const MeshStore& store, korvale::plot::PickPass& pass)
{
    const int last = LastUsedTab(store);
    for (int i = 0; i <= last; ++i) PickBlock(store, i, pass);
}

void DrawEveryPoint(const MeshStore& store)
{
    glPointSize(PointSize);
    const int last = LastUsedTab(store);
    if (last < 0) return;

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int i = 0; i <= last; ++i) {
        const int count = DrawableCount(store, i);
        if (count > 0 && store.Colors[i]) {
            glVertexPointer(3, GL_FLOAT, 0, store.Points[i].get());
            glColorPointer(3, GL_UNSIGNED_BYTE, 0, store.Colors[i].get());
            const float lift = LiftOf(store, i);
            if (lift != 0.0f) {
                glPushMatrix();
                glTranslatef(0.0f, lift, 0.0f);
            }
            glDrawArrays(GL_POINTS, 0, count);
            if (lift != 0.0f) glPopMatrix();
        }
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    DrawOutlines(store, last);
}

void DrawMeshesForSelection(const MeshStore& store)
{
    const int last = LastUsedTab(store);
    for (int i = 0; i <= last; ++i) {
        const int count = DrawableCount(store, i);
        const MeshPoint* points = store.Points[i].get();
        const float lift = LiftOf(store, i);
        for (int j = 0; j < count; ++j) {
            const MeshPoint& p = points[j];
            glLoadName(SelectionName(i, j));
            glPushName(1);
            glBegin(GL_POINTS);
            glVertex3f(p.x, DrawnY(p.y, lift), p.z);
            glEnd();
            glPopName();
        }
    }
}

}  // namespace korvale::block
