/*
 * Maps relief settings to what a renderer needs: the text name of a kind, the layout of the output
 * samples, and the kernel that computes a block. One table serves both parsing and printing of
 * names. FormOf and ReliefKernel each switch on the same Kind and SlopeFloat, so a change to one
 * branch has to be matched in the other.
 */
#include "raster/ReliefMap.h"

#include <stdexcept>

namespace korvale::raster {

namespace {

constexpr struct {
    ReliefKind Kind;
    const char* Name;
} KindNames[] = {{ReliefKind::Hillshade, "hillshade"},
                 {ReliefKind::MultiHillshade, "multihillshade"},
                 {ReliefKind::Slope, "slope"},
                 {ReliefKind::Cs, "cs"},
                 {ReliefKind::Openness, "openness"}};

}  // namespace

std::optional<ReliefKind> ParseReliefKind(std::string_view text) noexcept
{
    // The match is exact and case-sensitive, so "Slope" gives no kind.
    for (const auto& k : KindNames)
        if (text == k.Name) return k.Kind;
    return std::nullopt;
}

const char* ReliefKindName(ReliefKind kind) noexcept
{
    for (const auto& k : KindNames)
        if (k.Kind == kind) return k.Name;
    // A kind absent from the table prints as a name that parses back as Hillshade.
    return "hillshade";
}

MapForm FormOf(const ReliefSettings& settings) noexcept
{
    switch (settings.Kind) {
    case ReliefKind::Slope:
        return settings.SlopeFloat ? MapForm{1, MapSample::Float32, dem::NoData}
                                   : MapForm{1, MapSample::Byte, SlopeByteNoData};
    case ReliefKind::Cs: return {4, MapSample::Byte, 0.0};
    case ReliefKind::Hillshade:
    case ReliefKind::MultiHillshade:
    case ReliefKind::Openness: break;
    }
    return {1, MapSample::Byte, 0.0};
}

BlockKernel ReliefKernel(const ReliefSettings& settings)
{
    switch (settings.Kind) {
    case ReliefKind::Hillshade: return HillshadeKernel(settings.Hillshade);
    case ReliefKind::MultiHillshade: return MultiHillshadeKernel(settings.Hillshade);
    case ReliefKind::Slope: return settings.SlopeFloat ? SlopeDegreesKernel() : SlopeByteKernel();
    case ReliefKind::Cs:
        // Negating the comparison makes a NaN Sigma throw too; Radius 0 passes, as a window of one
        // cell.
        if (settings.Cs.Radius < 0 || !(settings.Cs.Sigma > 0.0))
            throw std::invalid_argument("a CS map's Gaussian of no width");
        return CsKernel(settings.Cs);
    case ReliefKind::Openness:
        if (settings.Openness.Radius < 1) throw std::invalid_argument("an openness radius below one cell");
        return OpennessKernel(settings.Openness);
    }
    // Reached only by a Kind value outside the cases above.
    throw std::invalid_argument("no such relief map");
}

}  // namespace korvale::raster
