// The most memory the work on one block takes, known before its file is read
// (from a tile's metadata, or a sheet's format), so that the work can reserve
// it first (base/MemoryBudget.h): a tile's read, a block in the store; the
// exports' room is ExportBuffer's (Export.h), a sheet's read mesh's.
#pragma once

#include <cstdint>

#include "block/MeshStore.h"

namespace korvale::block {

/// Reading a DEM tile of `cells` cells (its metadata's columns x rows): its
/// XML in memory, 64 KiB of metadata and 40 bytes a cell (a tuple such as
/// "地表面,1234.56" with its line end takes about 20 in UTF-8), and its grid,
/// a height and a class a cell.
std::uint64_t TileReadBytes(std::uint64_t cells) noexcept;

/// Points of a block of rows x columns cells: every cell, at most
/// MaxBlockPoints.
std::uint64_t PointsAtMost(int rows, int columns) noexcept;

/// A block of rows x columns cells in the store (AllocateBlock, sparse, the
/// larger), its points PointsAtMost.
std::uint64_t StoreBytes(int rows, int columns) noexcept;

/// What slot holds in the store now.
std::uint64_t StoreBytesOfSlot(const MeshStore& store, int slot) noexcept;

}  // namespace korvale::block
