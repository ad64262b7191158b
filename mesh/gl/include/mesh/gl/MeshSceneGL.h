// The few lines that hand the loaded blocks to OpenGL: every converted point
// as a coloured dot (the selected block raised), each block's outline in cyan,
// and the pick pass that finds the point under the pointer on the CPU.
#pragma once

#include "mesh/MeshStore.h"
#include "plot/Picking.h"

namespace korvale::mesh {

/// Draws every tab 0..LastTab: its converted points (ConvertedCounts) straight
/// from the store's Points and Colors arrays with OpenGL 1.1 vertex arrays,
/// point size 3; the SelectedTab block raised by SelectedLift; then the block's
/// outline in cyan at its stored y of 0, also for a block without points.
/// Needs a current compatibility context with the model-view matrix selected;
/// leaves the client arrays disabled.
void DrawMeshes(const MeshStore& store);

/// The pick pass of the same scene on the CPU: tests every converted point that
/// DrawMeshes draws, at the same (lifted) height, under SelectionName(tab,
/// point), in draw order. Blocks and rows whose bounds (RowBoxes) miss the pick
/// volume are skipped whole, so the cost follows the points near the pointer.
/// Issues no GL call.
void DrawMeshesForPick(const MeshStore& store, korvale::plot::PickPass& pass);

/// The same picture as DrawMeshes, one glBegin/glColor3ub/glVertex3f per
/// point; kept to measure the vertex arrays against.
void DrawMeshesImmediate(const MeshStore& store);

/// The pick pass in OpenGL selection mode, one name per point: for each point
/// glLoadName(SelectionName(tab, point)), glPushName(1), the point, glPopName.
/// Expects selection mode with one name already pushed. The reference that the
/// CPU pick is checked and measured against.
void DrawMeshesForSelection(const MeshStore& store);

}  // namespace korvale::mesh
