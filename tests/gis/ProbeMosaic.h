// The probe's mosaic (GisProbe.cpp), shared with the test that reads it: a
// lattice of N x N 10 m sheets on JGD2011 of which only the diagonal is
// there, from the north-west corner at 36 N, 138 E.
#pragma once

#include <vector>

#include "dem/MeshCode.h"
#include "gis/Gis.h"

namespace korvale::test {

inline constexpr int ProbeColumns = 1125, ProbeRows = 750;

/// The height of cell (row, column) of every sheet: metres in steps of 0.5.
inline float ProbeHeight(int row, int column) { return static_cast<float>((row * 7 + column * 3) % 2000) * 0.5f; }

/// Sheet k of the diagonal: its lattice, heights when `heights`.
inline dem::DemGrid ProbeGrid(int k, bool heights)
{
    dem::DemGrid grid;
    grid.Product = dem::DemProduct::Dem10B;
    grid.Datum = dem::DemDatum::Jgd2011;
    grid.Columns = ProbeColumns;
    grid.Rows = ProbeRows;
    constexpr std::int64_t Step = 4 * dem::TicksPerArcSecond / 10;  // 0.4"
    grid.Ticks = {true, 138 * dem::TicksPerDegree + k * ProbeColumns * Step,
                  36 * dem::TicksPerDegree - k * ProbeRows * Step, Step, Step};
    grid.Geo = dem::GeoOfTicks(grid.Ticks);
    if (heights) {
        grid.Heights.resize(grid.CellCount());
        for (int row = 0; row < ProbeRows; ++row)
            for (int column = 0; column < ProbeColumns; ++column)
                grid.Heights[grid.IndexOf(row, column)] = ProbeHeight(row, column);
    }
    return grid;
}

/// The n sheets of the diagonal of an n x n lattice, without heights.
inline std::vector<gis::MosaicSheet> ProbeSheets(int n)
{
    std::vector<gis::MosaicSheet> sheets;
    for (int k = 0; k < n; ++k) sheets.push_back({"sheet" + std::to_string(k), ProbeGrid(k, false)});
    return sheets;
}

inline dem::DemGrid ProbeSheet(std::size_t k) { return ProbeGrid(static_cast<int>(k), true); }

}  // namespace korvale::test
