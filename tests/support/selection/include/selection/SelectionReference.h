// The pick pass as OpenGL selection mode runs it, one name per point: the
// reference that the CPU pick (block/scene's DrawMeshesForPick) is checked
// and measured against.
#pragma once

#include "block/MeshStore.h"

namespace korvale::test {

/// For each converted point of tabs 0..LastTab: glLoadName(SelectionName(tab,
/// point)), glPushName(1), the point at its drawn height (the sea at sea
/// level, the selected block lifted), glPopName. Expects selection mode with
/// one name already pushed.
void DrawMeshesForSelection(const block::MeshStore& store);

}  // namespace korvale::test
