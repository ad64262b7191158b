// A relief map as a raster product: which kernel makes it, with what
// settings, and what its cells are (bands, sample type, the value of a cell
// without one). One place for every output that writes a relief map: a
// GeoTIFF or COG, a mosaic, web tiles.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "raster/CsRelief.h"
#include "raster/Openness.h"
#include "raster/Pipeline.h"
#include "raster/Relief.h"

namespace korvale::raster {

enum class ReliefKind {
    Hillshade,       // gdaldem hillshade
    MultiHillshade,  // gdaldem hillshade -multidirectional
    Slope,           // gdaldem slope, degrees
    Cs,              // CS立体図, RGBA
    Openness,        // the ridge-valley image of topographic openness
};

/// "hillshade", "multihillshade", "slope", "cs", "openness".
std::optional<ReliefKind> ParseReliefKind(std::string_view text) noexcept;
const char* ReliefKindName(ReliefKind kind) noexcept;

struct ReliefSettings {
    ReliefKind Kind = ReliefKind::Hillshade;
    HillshadeParams Hillshade;
    CsParams Cs;
    OpennessParams Openness;
    /// Slope as Float32 degrees instead of whole degrees in a byte.
    bool SlopeFloat = false;
};

/// The sample type of a map's cells.
enum class MapSample { Byte, Float32 };

/// What a map's cells are: Bands samples per cell, interleaved (4: RGBA,
/// alpha 0 where a cell has no value); for one band, the value of a cell
/// without one.
struct MapForm {
    int Bands = 1;
    MapSample Sample = MapSample::Byte;
    double NoData = 0.0;  // one band only

    int BytesPerCell() const noexcept { return Bands * (Sample == MapSample::Byte ? 1 : 4); }
};

MapForm FormOf(const ReliefSettings& settings) noexcept;

/// The kernel of the map (Pipeline.h), its halo and bytes per cell those of
/// FormOf. Throws std::invalid_argument for settings the kernel cannot take
/// (a radius below 1, a Gaussian of no width).
BlockKernel ReliefKernel(const ReliefSettings& settings);

}  // namespace korvale::raster
