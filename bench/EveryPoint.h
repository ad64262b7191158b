// What every frame drew before frames followed the view: every converted
// point of every block at its stored height, straight from the store's
// arrays, and the outlines. The frame and load benchmarks measure the
// renderer against it.
#pragma once

#include <algorithm>

#include "block/MeshScene.h"
#include "block/MeshStore.h"
#include "block/gl/MeshSceneGL.h"
#include "block/gl/PlatformGL.h"

namespace korvale::bench {

inline void DrawEveryPoint(const block::MeshStore& store)
{
    glPointSize(block::PointSizePixels);
    const int last = std::min(store.LastTab, block::MaxMeshTabs - 1);
    if (last < 0) return;

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    for (int i = 0; i <= last; ++i) {
        const int count = block::ViewOfSlot(store, i).PointCount;
        if (count > 0 && store.Colors[i]) {
            glVertexPointer(3, GL_FLOAT, 0, store.Points[i].get());
            glColorPointer(3, GL_UNSIGNED_BYTE, 0, store.Colors[i].get());
            const float lift = block::LiftOf(store, i);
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
    block::DrawOutlines(store);
}

}  // namespace korvale::bench
