#include "mesh/gl/MeshSceneGL.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

#include "mesh/MeshScene.h"

namespace korvale::mesh {

namespace {

constexpr float PointSize = 3.0f;

// Points of tab i that may be drawn: the converted ones, never more than the
// slot holds, none while the slot has no array yet.
int DrawableCount(const MeshStore& store, int tab)
{
    if (!store.Points[tab]) return 0;
    return std::clamp(store.ConvertedCounts[tab], 0, store.PointCounts[tab]);
}

// The tabs that are in use, never past the store's capacity.
int LastUsedTab(const MeshStore& store)
{
    return std::min(store.LastTab, MaxMeshTabs - 1);
}

// The height a point of tab i is drawn at: the selected block is raised, the
// sum formed in double and rounded to float.
float DrawnY(float y, bool raised)
{
    return raised ? static_cast<float>(static_cast<double>(y) + SelectedLift) : y;
}

// The four edges south-west -> north-west -> north-east -> south-east -> back,
// at the corners' own y of 0: outlines are never raised.
void DrawOutline(const MeshStore& store, int tab)
{
    const auto& corners = store.Outlines[tab];
    glColor3ub(0, 255, 255);
    glBegin(GL_LINES);
    for (int e = 0; e < 4; ++e) {
        const MeshPoint& a = corners[e];
        const MeshPoint& b = corners[(e + 1) % 4];
        glVertex3f(a.x, a.y, a.z);
        glVertex3f(b.x, b.y, b.z);
    }
    glEnd();
}

// Bounds in x, y, z order, as BoxMayHit takes them.
struct Box {
    float Min[3] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::infinity()};
    float Max[3] = {-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()};

    void Add(const Box& b)
    {
        for (int i = 0; i < 3; ++i) {
            Min[i] = std::min(Min[i], b.Min[i]);
            Max[i] = std::max(Max[i], b.Max[i]);
        }
    }
};

// The union of rows [first, end) at their stored heights. Every pick runs this
// over every converted row of every block, so on x86 it takes four rows at a
// time in SSE registers (lanes 0..2 of each load are used).
Box UnionOfRows(const RowBox* rows, int first, int end)
{
    Box b;
#if defined(__SSE2__) || defined(_M_X64)
    static_assert(sizeof(RowBox) == 6 * sizeof(float), "a row box is six packed floats");
    // Min from (min.x, min.y, min.z, max.x), max from (min.z, max.x, max.y, max.z):
    // both loads stay inside the row's own box.
    __m128 lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        lo[k] = _mm_set1_ps(std::numeric_limits<float>::infinity());
        hi[k] = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    }
    int r = first;
    for (; r + 4 <= end; r += 4) {
        for (int k = 0; k < 4; ++k) {
            lo[k] = _mm_min_ps(lo[k], _mm_loadu_ps(&rows[r + k].Min.x));
            hi[k] = _mm_max_ps(hi[k], _mm_loadu_ps(&rows[r + k].Min.z));
        }
    }
    for (; r < end; ++r) {
        lo[0] = _mm_min_ps(lo[0], _mm_loadu_ps(&rows[r].Min.x));
        hi[0] = _mm_max_ps(hi[0], _mm_loadu_ps(&rows[r].Min.z));
    }
    alignas(16) float l[4], h[4];
    _mm_store_ps(l, _mm_min_ps(_mm_min_ps(lo[0], lo[1]), _mm_min_ps(lo[2], lo[3])));
    _mm_store_ps(h, _mm_max_ps(_mm_max_ps(hi[0], hi[1]), _mm_max_ps(hi[2], hi[3])));
    for (int i = 0; i < 3; ++i) {
        b.Min[i] = l[i];
        b.Max[i] = h[i + 1];
    }
#else
    for (int r = first; r < end; ++r) {
        b.Min[0] = std::min(b.Min[0], rows[r].Min.x);
        b.Min[1] = std::min(b.Min[1], rows[r].Min.y);
        b.Min[2] = std::min(b.Min[2], rows[r].Min.z);
        b.Max[0] = std::max(b.Max[0], rows[r].Max.x);
        b.Max[1] = std::max(b.Max[1], rows[r].Max.y);
        b.Max[2] = std::max(b.Max[2], rows[r].Max.z);
    }
#endif
    return b;
}

// Bounds as drawn: lifting rounds y + 30 to float, which keeps the order of
// heights, so the lifted bounds hold every lifted point.
Box Drawn(Box b, bool raised)
{
    b.Min[1] = DrawnY(b.Min[1], raised);
    b.Max[1] = DrawnY(b.Max[1], raised);
    return b;
}

// Points [first, end) of a tab. A slot holds fewer than 2^24 points, so the
// names of a run are consecutive.
void TestPoints(const MeshPoint* points, int first, int end, int tab, bool raised,
                korvale::plot::PickPass& pass)
{
    if (first >= end) return;
    const std::uint32_t firstName = SelectionName(tab, first);
    for (int j = first; j < end; ++j) {
        const MeshPoint& p = points[j];
        pass.TestPoint(p.x, DrawnY(p.y, raised), p.z, firstName + static_cast<std::uint32_t>(j - first));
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
    const bool raised = tab == store.SelectedTab;
    // Rows that are converted whole and boxed; points past them (a slot
    // without boxes) are tested one by one.
    int boxedRows = 0;
    if (rows)
        while (boxedRows < block.Rows && block.RowStart(boxedRows + 1) <= count) ++boxedRows;

    if (boxedRows > 0) {
        // Reused from pick to pick, so a pick allocates nothing once warm.
        thread_local std::vector<Box> groups;
        Box whole;
        const int groupCount = (boxedRows + RowsPerGroup - 1) / RowsPerGroup;
        groups.resize(static_cast<std::size_t>(groupCount));
        for (int g = 0; g < groupCount; ++g) {
            groups[g] = Drawn(UnionOfRows(rows, g * RowsPerGroup, std::min(boxedRows, (g + 1) * RowsPerGroup)), raised);
            whole.Add(groups[g]);
        }
        if (pass.BoxMayHit(whole.Min, whole.Max)) {
            for (int g = 0; g < groupCount; ++g) {
                if (!pass.BoxMayHit(groups[g].Min, groups[g].Max)) continue;
                const int end = std::min(boxedRows, (g + 1) * RowsPerGroup);
                for (int r = g * RowsPerGroup; r < end; ++r) {
                    const Box row = Drawn(UnionOfRows(rows, r, r + 1), raised);
                    if (!pass.BoxMayHit(row.Min, row.Max)) continue;
                    TestPoints(points, block.RowStart(r), block.RowStart(r + 1), tab, raised, pass);
                }
            }
        }
    }
    TestPoints(points, boxedRows > 0 ? block.RowStart(boxedRows) : 0, count, tab, raised, pass);
}

}  // namespace

void DrawMeshes(const MeshStore& store)
{
    glPointSize(PointSize);
    const int last = LastUsedTab(store);
    if (last < 0) return;

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int i = 0; i <= last; ++i) {
        const int count = DrawableCount(store, i);
        if (count > 0 && store.Colors[i]) {
            // MeshPoint is x, y, z floats: the block's points are the vertex array.
            glVertexPointer(3, GL_FLOAT, 0, store.Points[i].get());
            glColorPointer(3, GL_UNSIGNED_BYTE, 0, store.Colors[i].get());
            const bool raised = i == store.SelectedTab;
            // The array cannot carry the lift, so the block is moved instead; on
            // screen this lands within a thousandth of a pixel of the vertices
            // (x, y + 30 rounded to float, z) that the pick pass tests.
            if (raised) {
                glPushMatrix();
                glTranslatef(0.0f, SelectedLift, 0.0f);
            }
            glDrawArrays(GL_POINTS, 0, count);
            if (raised) glPopMatrix();
        }
        DrawOutline(store, i);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void DrawMeshesForPick(const MeshStore& store, korvale::plot::PickPass& pass)
{
    const int last = LastUsedTab(store);
    for (int i = 0; i <= last; ++i) PickBlock(store, i, pass);
}

void DrawMeshesImmediate(const MeshStore& store)
{
    glPointSize(PointSize);
    const int last = LastUsedTab(store);
    for (int i = 0; i <= last; ++i) {
        const int count = DrawableCount(store, i);
        const MeshPoint* points = store.Points[i].get();
        const bool raised = i == store.SelectedTab;
        glBegin(GL_POINTS);
        for (int j = 0; j < count; ++j) {
            const MeshPoint& p = points[j];
            const Rgb c = ColorOfHeight(p.y);
            glColor3ub(c.R, c.G, c.B);
            glVertex3f(p.x, DrawnY(p.y, raised), p.z);
        }
        glEnd();
        DrawOutline(store, i);
    }
}

void DrawMeshesForSelection(const MeshStore& store)
{
    const int last = LastUsedTab(store);
    for (int i = 0; i <= last; ++i) {
        const int count = DrawableCount(store, i);
        const MeshPoint* points = store.Points[i].get();
        const bool raised = i == store.SelectedTab;
        for (int j = 0; j < count; ++j) {
            const MeshPoint& p = points[j];
            glLoadName(SelectionName(i, j));
            glPushName(1);
            glBegin(GL_POINTS);
            glVertex3f(p.x, DrawnY(p.y, raised), p.z);
            glEnd();
            glPopName();
        }
    }
}

}  // namespace korvale::mesh
