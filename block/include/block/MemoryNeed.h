// The most memory a block takes in the store, known before its file is read
// (from a tile's metadata, or a sheet's format), so that the work can reserve
// it first (base/MemoryBudget.h). What a read takes is its reader's
// (dem::ReadMemoryBound, mesh::SheetReadBound), the exports' room
// ExportBuffer's (Export.h).
#pragma once

#include <cstdint>

#include "block/MeshStore.h"

namespace korvale::block {

/// Points of a block of rows x columns cells: every cell, at most
/// MaxBlockPoints.
std::uint64_t PointsAtMost(int rows, int columns) noexcept;

/// A block of rows x columns cells in the store (AddBlock, the larger of a
/// block with every cell and one that leaves cells out), its points
/// PointsAtMost.
std::uint64_t StoreBytes(int rows, int columns) noexcept;

/// What slot holds in the store now.
std::uint64_t StoreBytesOfSlot(const MeshStore& store, int slot) noexcept;

}  // namespace korvale::block
