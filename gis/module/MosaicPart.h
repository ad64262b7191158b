// A mosaic written in parts, each by a process of its own: part K of N holds
// the K-th of N bands of the rows of tiles of the file the whole mosaic
// makes, each tile of full resolution as that file holds it (and, where the
// codec loses precision, its exact cells beside it, losslessly), and a COG's
// overview tiles whose cells come from the band alone. Joining the parts
// gives that file byte for byte: their tiles are copied; the overview tiles
// whose cells reach across the bands are averaged again from the exact cells
// of full resolution by the same pyramid as the whole mosaic's.
//
// A part is a file of this module's own: a text line naming it, a text line
// of the mosaic and the band, then the tiles in the order the pyramid hands
// them on (a strip of full resolution, then the overview strips it completes
// that the part makes), each as two little-endian 32-bit sizes and their
// bytes, then an end line.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/OutputFile.h"
#include "dem/DemGrid.h"
#include "dem/Mosaic.h"
#include "gis/Gis.h"

namespace korvale::gis {

/// What a part says of the mosaic (enough to write its file) and of itself.
struct PartHeader {
    int K = 1, N = 1;
    int Columns = 0, Rows = 0;
    FileFormat Format = FileFormat::GeoTiff;
    Codec Compression = Codec::Deflate;
    dem::DemDatum Datum = dem::DemDatum::Jgd2011;
    dem::DemProduct Product = dem::DemProduct::Dem5A;
    dem::GeoTransform Geo;
    int TileColumns = 0, TileRows = 0;
    /// The band: rows of tiles of full resolution [FirstTileRow, EndTileRow).
    int FirstTileRow = 0, EndTileRow = 0;
    /// The same in every part of one mosaic (RunOfMosaic).
    std::uint64_t Run = 0;

    int TilesAcross() const noexcept { return (Columns + TileColumns - 1) / TileColumns; }
    int TilesDown() const noexcept { return (Rows + TileRows - 1) / TileRows; }
};

/// The band of part k of n over tilesDown rows of tiles: [first, end), n
/// runs of about equal length (empty where n is more than the rows).
std::pair<int, int> BandOfPart(int tilesDown, int k, int n) noexcept;

/// Whether a COG's overview strip (tile row tileRow of level `level`, 1 the
/// first overview) is made by the part alone: every cell of full resolution
/// its cells are averaged from lies in the part's band. The part then holds
/// its tiles; the join makes only the others.
bool OwnsOverviewStrip(const PartHeader& part, int level, int tileRow);

/// What the parts of one mosaic say alike: a hash of its sheets (their file
/// names, places and sizes, in order) and the caller's PartRun.
std::uint64_t RunOfMosaic(const std::vector<MosaicSheet>& sheets, const dem::MosaicLayout& layout,
                          std::uint64_t partRun);

/// Writes a part to target, whole or not at all (base::AtomicFile).
class PartWriter {
public:
    PartWriter(const std::string& target, const PartHeader& header);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    /// The band's next tile: as the file holds it (empty without a value)
    /// and, for a lossy codec, its cells by ExactCodec; else exact is empty.
    void AddTile(const std::string& encoded, const std::string& exact);
    /// Every tile of the band must have come. Throws base::Error naming target.
    void Finish(base::DirectoryFlush flush);

private:
    std::string m_target;
    std::unique_ptr<base::AtomicFile> m_file;
    std::string m_pending;
    std::size_t m_tiles = 0, m_expected = 0;
};

/// The lossless codec a part keeps a tile's exact cells in beside the
/// codec's own, where that loses precision (LERC); the codec itself otherwise.
Codec ExactCodec(Codec codec) noexcept;

/// Writes target from the parts of one mosaic (each of 1 to N once, in any
/// order), options giving the threads and the directory's flush. Throws
/// base::Error: GisNotAPart, GisPartOfOther, GisPartTwice, GisPartMissing
/// for what was given; GisPartCutShort and the file errors otherwise.
void JoinMosaicParts(const std::vector<std::string>& parts, const std::string& target, const WriteOptions& options);

/// Whether a failure of JoinMosaicParts is in what was given.
bool RefusesParts(base::MessageId id) noexcept;

}  // namespace korvale::gis
