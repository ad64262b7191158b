#include "block/gl/MeshSceneGL.h"

#include <algorithm>

#include "block/gl/PlatformGL.h"

namespace korvale::block {

namespace {

// The material's highlight the window sets up, and none.
const GLfloat WhiteHighlight[] = {1.0f, 1.0f, 1.0f, 1.0f};
const GLfloat NoHighlight[] = {0.0f, 0.0f, 0.0f, 1.0f};

void Issue(const DrawCall& call, bool surface, bool lit)
{
    glVertexPointer(3, GL_FLOAT, 0, call.Points);
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, call.Colors);
    if (lit) glNormalPointer(GL_BYTE, 0, call.Normals);
    // The arrays cannot carry a lift or a placement, so the block is moved
    // instead; on screen this lands within a thousandth of a pixel of the
    // vertices (x, y + 30 rounded to float, z) that the pick tests, placed
    // by the same matrix.
    const bool moved = call.Lift != 0.0f || call.Place != nullptr;
    if (moved) {
        glPushMatrix();
        if (call.Place) glMultMatrixd(call.Place->Model().data());
        if (call.Lift != 0.0f) glTranslatef(0.0f, call.Lift, 0.0f);
    }
    if (surface)
        glDrawElements(GL_TRIANGLES, call.Count, GL_UNSIGNED_INT, call.Triangles);
    else
        glDrawArrays(GL_POINTS, call.First, call.Count);
    if (moved) glPopMatrix();
}

}  // namespace

SceneRenderer::SceneRenderer() : m_cache(std::make_unique<SceneCache>()), m_plan(std::make_unique<FramePlan>()) {}
SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::Draw(const MeshStore& store, const korvale::plot::FrameView& view, const SceneFrame* frame,
                         const SceneColors* colours)
{
    glPointSize(view.PointSize);
    PlanFrame(store, view, m_fullDetail, *m_cache, *m_plan, m_stats, frame, colours);
    if (store.LastTab < 0) return;

    const bool surface = m_plan->Surface();
    const bool lit = surface && view.Relief == korvale::plot::Drape::Heights;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    if (lit) {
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
    for (const DrawCall& call : m_plan->Calls()) Issue(call, surface, lit);
    if (lit) {
        glMaterialfv(GL_FRONT, GL_SPECULAR, WhiteHighlight);
        glDisable(GL_NORMALIZE);
        glDisable(GL_COLOR_MATERIAL);
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    DrawOutlines(store, frame);
}

void DrawOutlines(const MeshStore& store, const SceneFrame* frame)
{
    const int last = std::min(store.LastTab, MaxMeshTabs - 1);
    if (last < 0) return;
    glColor3ub(0, 255, 255);
    glBegin(GL_LINES);
    for (int tab = 0; tab <= last; ++tab) {
        const Placement* place = frame ? &frame->Of(tab) : nullptr;
        const auto& corners = store.Outlines[tab];
        for (int e = 0; e < 4; ++e) {
            for (const MeshPoint& p : {corners[e], corners[(e + 1) % 4]}) {
                if (place && !place->Identity) {
                    const PlaneXZ at = place->Apply(p.x, p.z);
                    glVertex3d(at.X, p.y, at.Z);
                } else {
                    glVertex3f(p.x, p.y, p.z);
                }
            }
        }
    }
    glEnd();
}

}  // namespace korvale::block
