#include "mesh/gl/MeshSceneGL.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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

// A row's bounds as drawn: lifting is monotonic in float, so the lifted bounds
// still hold every lifted point of the row.
Box DrawnBox(const RowBox& row, bool raised)
{
    Box b;
    b.Min[0] = row.Min.x;
    b.Min[1] = DrawnY(row.Min.y, raised);
    b.Min[2] = row.Min.z;
    b.Max[0] = row.Max.x;
    b.Max[1] = DrawnY(row.Max.y, raised);
    b.Max[2] = row.Max.z;
    return b;
}

void TestPoints(const MeshPoint* points, int first, int end, int tab, bool raised,
                korvale::plot::PickPass& pass)
{
    for (int j = first; j < end; ++j) {
        const MeshPoint& p = points[j];
        pass.TestPoint(p.x, DrawnY(p.y, raised), p.z, SelectionName(tab, j));
    }
}

// Rows are looked at in groups first: a block misses with one box test after a
// pass over its row boxes, a group with one more, and only rows inside a group
// that may hit are tested one by one.
constexpr int RowsPerGroup = 32;
constexpr int MaxGroups = (MaxRowCount + RowsPerGroup - 1) / RowsPerGroup;

void PickBlock(const MeshStore& store, int tab, korvale::plot::PickPass& pass)
{
    const int count = DrawableCount(store, tab);
    if (count == 0) return;
    const MeshPoint* points = store.Points[tab].get();
    const RowBox* rows = store.RowBoxes[tab].get();
    const bool raised = tab == store.SelectedTab;
    // Rows whose box is filled; a row still being converted (or a slot without
    // boxes) is tested point by point.
    const int boxedRows = rows ? std::min(count / MeshColumns, MaxRowCount) : 0;

    if (boxedRows > 0) {
        std::array<Box, MaxGroups> groups;
        Box block;
        const int groupCount = (boxedRows + RowsPerGroup - 1) / RowsPerGroup;
        for (int g = 0; g < groupCount; ++g) {
            const int end = std::min(boxedRows, (g + 1) * RowsPerGroup);
            for (int r = g * RowsPerGroup; r < end; ++r) groups[g].Add(DrawnBox(rows[r], raised));
            block.Add(groups[g]);
        }
        if (pass.BoxMayHit(block.Min, block.Max)) {
            for (int g = 0; g < groupCount; ++g) {
                if (!pass.BoxMayHit(groups[g].Min, groups[g].Max)) continue;
                const int end = std::min(boxedRows, (g + 1) * RowsPerGroup);
                for (int r = g * RowsPerGroup; r < end; ++r) {
                    const Box row = DrawnBox(rows[r], raised);
                    if (!pass.BoxMayHit(row.Min, row.Max)) continue;
                    TestPoints(points, r * MeshColumns, (r + 1) * MeshColumns, tab, raised, pass);
                }
            }
        }
    }
    TestPoints(points, boxedRows * MeshColumns, count, tab, raised, pass);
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
