/*
 * Walks the slots up to LastTab and draws each point as its own named primitive, so that a
 * selection hit tells which slot and point it came from.
 */
#include "selection/SelectionReference.h"

#include <algorithm>

#include "block/MeshScene.h"
#include "block/gl/PlatformGL.h"

namespace korvale::test {

void DrawMeshesForSelection(const block::MeshStore& store)
{
    const int last = std::min(store.LastTab, block::MaxMeshTabs - 1);
    for (int i = 0; i <= last; ++i) {
        const block::BlockView view = block::ViewOfSlot(store, i);
        const float lift = block::LiftOf(store, i);
        for (int j = 0; j < view.PointCount; ++j) {
            const block::MeshPoint& p = view.Points[j];
            // OpenGL forbids changing names between glBegin and glEnd, hence one pair per point.
            glLoadName(block::SelectionName(i, j));
            glPushName(1);
            glBegin(GL_POINTS);
            glVertex3f(p.x, block::DrawnY(p.y, lift), p.z);
            glEnd();
            glPopName();
        }
    }
}

}  // namespace korvale::test
