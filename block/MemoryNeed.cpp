#include "block/MemoryNeed.h"

#include <algorithm>

namespace korvale::block {

namespace {

// A point, its colour and, in a sparse block, its column; a row's box and
// start, and its start among the sea cells. A cell is a point or a sea cell,
// never both, and a sea cell (its place and column) takes less than a point.
constexpr std::uint64_t BytesPerPoint = sizeof(MeshPoint) + 3 + sizeof(std::int32_t);
constexpr std::uint64_t BytesPerSeaCell = sizeof(MeshPoint) + sizeof(std::int32_t);
constexpr std::uint64_t BytesPerRow = sizeof(RowBox) + 2 * sizeof(std::int32_t);
static_assert(BytesPerSeaCell <= BytesPerPoint);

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
    const std::uint64_t sea = store.SeaColumns[s].size();
    return Bytes(static_cast<std::uint64_t>(std::max(store.PointCounts[s], 0)),
                 static_cast<std::uint64_t>(std::max(store.GridRows[s], 0))) +
           sea * BytesPerSeaCell;
}

}  // namespace korvale::block
