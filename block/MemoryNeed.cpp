#include "block/MemoryNeed.h"

#include <algorithm>

namespace korvale::block {

namespace {

// A point, its colour and, in a sparse block, its column; a row's box and start.
constexpr std::uint64_t BytesPerPoint = sizeof(MeshPoint) + 3 + sizeof(std::int32_t);
constexpr std::uint64_t BytesPerRow = sizeof(RowBox) + sizeof(std::int32_t);

std::uint64_t Bytes(std::uint64_t points, std::uint64_t rows) noexcept
{
    return points * BytesPerPoint + (rows + 1) * BytesPerRow;
}

}  // namespace

std::uint64_t PointsAtMost(int rows, int columns) noexcept
{
    const std::uint64_t cells = static_cast<std::uint64_t>(std::max(rows, 0)) * static_cast<std::uint64_t>(std::max(columns, 0));
    return std::min<std::uint64_t>(cells, MaxBlockPoints);
}

std::uint64_t StoreBytes(int rows, int columns) noexcept
{
    return Bytes(PointsAtMost(rows, columns), static_cast<std::uint64_t>(std::max(rows, 0)));
}

std::uint64_t StoreBytesOfSlot(const MeshStore& store, int slot) noexcept
{
    const auto s = static_cast<std::size_t>(slot);
    if (!store.Points[s]) return 0;
    return Bytes(static_cast<std::uint64_t>(std::max(store.PointCounts[s], 0)),
                 static_cast<std::uint64_t>(std::max(store.GridRows[s], 0)));
}

}  // namespace korvale::block
