// The pick pass of the scene, on the CPU and free of GL: every converted
// point tested under its selection name at full density and at the height
// it is drawn at, with blocks and rows whose drawn bounds miss the pick
// volume skipped whole, so that a pick costs what lies near the pointer.
#pragma once

#include "block/MeshStore.h"
#include "block/scene/SceneFrame.h"
#include "plot/Picking.h"

namespace korvale::block {

/// Tests the converted points of tab's block in pass under
/// SelectionName(tab, point), in store order, at their drawn heights (the sea
/// at sea level, the selected block lifted). Rows converted whole and boxed
/// are looked at in groups of rows first, so a block that misses costs one
/// box test after a pass over its row boxes; points past them are tested one
/// by one.
void PickBlock(const MeshStore& store, int tab, korvale::plot::PickPass& pass);

/// The pick pass of the scene: PickBlock of tabs 0..LastTab in order, each
/// block placed as frame places it (null: where its points lie).
void DrawMeshesForPick(const MeshStore& store, korvale::plot::PickPass& pass, const SceneFrame* frame = nullptr);

}  // namespace korvale::block
