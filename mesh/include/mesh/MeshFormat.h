// The record layout of a mesh file (".mem"): a header record naming one block
// of the 50 m elevation grid and its corners, then one data record per grid
// row with 200 heights in tenths of a metre. Fields are cut by position and
// width; nothing in a record is validated. The listing reads the block code,
// corners, region name and RowCount; the other fields are what real sheets
// hold for the GIS outputs (MeshSheet.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "block/MeshStore.h"

namespace korvale::mesh {

inline constexpr int MeshColumns = 200;                // heights per data record
inline constexpr std::size_t MeshRecordLength = 1011;  // bytes of a record that are ever read
inline constexpr int MaxRowCount = 999;                // RowCount is a 3-digit field

/// The degree, minute and second fields of one corner angle exactly as cut
/// from the header record (3, 2 and 2 bytes; blanks where the record ends
/// first, fewer bytes where a NUL byte ends the field).
struct AngleDigits {
    std::string Degrees, Minutes, Seconds;
};

/// The decoded header record. Angles are decimal degrees on the Tokyo datum,
/// latitude north and longitude east positive. Text fields are bytes as they
/// stand in the file (region names are CP932, blanks kept).
struct MeshHeader {
    std::string BlockCode;                 // 6 bytes at 0
    double LowerLeftLatitude = 0.0;        // 29, 32, 34: the south-west corner
    double LowerLeftLongitude = 0.0;       // 36, 39, 41
    double UpperRightLatitude = 0.0;       // 43, 46, 48: the north-east corner
    double UpperRightLongitude = 0.0;      // 50, 53, 55
    std::string RegionName;                // 20 bytes at 58
    std::int32_t RowCount = 0;             // 3 characters at 142
    AngleDigits LowerLeftLatitudeDigits, LowerLeftLongitudeDigits, UpperRightLatitudeDigits,
        UpperRightLongitudeDigits;

    // Not read by the listing.
    std::string SurveyYear;                // 4 bytes at 11
    std::string RevisionYear;              // 4 bytes at 15
    std::string DigitisedYear;             // 4 bytes at 19
    std::int32_t EastWestCount = 0;        // 3 characters at 23: points per row
    std::int32_t NorthSouthCount = 0;      // 3 characters at 26: rows of the whole sheet
    /// Each corner's 7 characters DDDMMSS read as one number with
    /// base::ParseCLong, the way GDAL's reader of the format reads them.
    std::int32_t LowerLeftLatitudeDms = 0, LowerLeftLongitudeDms = 0, UpperRightLatitudeDms = 0,
                 UpperRightLongitudeDms = 0;
    /// 200 bytes at 225, one per row from the north: '1' where the row's
    /// record is present, '0' where it was left out (blanks in files that
    /// have no flags).
    std::string RowFlags;
};

/// Cuts `width` bytes at `position` from a record: fewer where the record
/// ends first (a short record reads as if padded with blanks) or where a NUL
/// byte ends the text. Never reads past the record.
std::string_view CutField(std::string_view record, std::size_t position, std::size_t width);

/// D + M * (1/60) + S * (1/3600) from the three fields read with base::ParseCDouble,
/// formed in long double, degrees plus minutes first, and rounded once to
/// double. Blank fields read as 0.
double AngleOfFields(std::string_view degrees, std::string_view minutes, std::string_view seconds);

/// Decodes the header record (line 0 of a mesh file, or its first 1011
/// bytes). Never fails: a field without a number reads 0. A short record
/// reads as if padded with blanks, so text fields have their full width
/// unless a NUL byte ends them.
MeshHeader ReadMeshHeader(std::string_view record);

/// The heights of grid columns 0..199 (west to east) of a data record, in
/// tenths of a metre: the 5-character fields at 9 + 5 k read with ParseCLong.
/// Bytes before position 9 and from 1009 on are never read.
std::array<long, MeshColumns> ReadRowHeights(std::string_view record);

/// The key of a data record: the mesh code of its block (6 bytes at 0, cut
/// as MeshHeader::BlockCode is) and its record number (3 characters at 6
/// read with base::ParseCLong; 1 is the northernmost row). The listing ignores both.
struct RecordKey {
    std::string BlockCode;
    long Number = 0;
};
RecordKey ReadRecordKey(std::string_view record);

/// The two header fields that the catalogue lists.
struct CatalogueFields {
    std::string BlockCode;   // up to 6 bytes at 0, cut at a NUL byte
    std::string RegionName;  // up to 20 bytes at 58, blanks kept, cut at a NUL byte
};

/// The catalogue's reading of a file's first bytes (at most the first 1011
/// are used; the record may end earlier, also inside a field).
CatalogueFields ReadCatalogueFields(std::string_view firstBytes);

}  // namespace korvale::mesh
