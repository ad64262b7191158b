/*
 * Rearranges tile rows by TIFF's predictors so that they compress better, and reverses this for
 * floats. PredictedTile copies a tile out of the raster and predicts each row; UndoFloatPredictor
 * restores one row in place.
 */
#include "tiff/Predictor.h"

#include <cstring>

namespace korvale::tiff {

std::string PredictedTile(const std::uint8_t* cells, int columns, int rows, std::ptrdiff_t stride, int tileColumns,
                          int tileRows, int bands, bool floats)
{
    const std::size_t sample = floats ? 4 : 1, spp = static_cast<std::size_t>(bands);
    const std::size_t samples = static_cast<std::size_t>(tileColumns) * spp, line = samples * sample;
    std::string tile(line * static_cast<std::size_t>(tileRows), '\0');
    std::string planes(floats ? line : 0, '\0');
    for (int r = 0; r < tileRows; ++r) {
        char* row = tile.data() + static_cast<std::size_t>(r) * line;
        // Cells beyond the source keep the tile's zeros; columns must not exceed tileColumns.
        if (r < rows) std::memcpy(row, cells + r * stride, static_cast<std::size_t>(columns) * sample * spp);
        if (floats) {
            for (std::size_t c = 0; c < samples; ++c)
                for (std::size_t b = 0; b < sample; ++b) planes[(sample - 1 - b) * samples + c] = row[c * sample + b];
            // Backwards, so that the left neighbour is still undiminished: 5, 7, 10 become 5, 2,
            // 3.
            for (std::size_t i = line - 1; i > 0; --i) planes[i] = static_cast<char>(planes[i] - planes[i - 1]);
            std::memcpy(row, planes.data(), line);
        } else {
            // Differences are taken from the same band of the pixel before, spp bytes back.
            for (std::size_t i = line - 1; i >= spp; --i) row[i] = static_cast<char>(row[i] - row[i - spp]);
        }
    }
    return tile;
}

void UndoFloatPredictor(unsigned char* row, std::size_t samples, std::size_t sampleBytes, std::string& scratch)
{
    const std::size_t line = samples * sampleBytes;
    for (std::size_t i = 1; i < line; ++i) row[i] = static_cast<unsigned char>(row[i] + row[i - 1]);
    scratch.assign(reinterpret_cast<const char*>(row), line);
    const auto* planes = reinterpret_cast<const unsigned char*>(scratch.data());
    for (std::size_t b = 0; b < sampleBytes; ++b) {
        // Plane 0 holds the highest bytes, so the lowest byte of a sample comes from the last
        // plane.
        const unsigned char* plane = planes + (sampleBytes - 1 - b) * samples;
        for (std::size_t c = 0; c < samples; ++c) row[c * sampleBytes + b] = plane[c];
    }
}

}  // namespace korvale::tiff
