// The texts of the messages that reading, converting and writing files give,
// in one table with an English column (the converter's stderr, what()) and a
// Japanese one (the viewer's boxes), so a translation is one more column.
#pragma once

#include <string>
#include <vector>

namespace korvale::base {

enum class Language { English, Japanese };

/// One message each; "%1".."%3" in a text stand for its arguments.
enum class MessageId {
    CannotOpen,             // the file cannot be opened
    NotARegularFile,        // a FIFO, device, socket or directory where a file was expected
    CannotRead,             // reading failed part way
    ReadStopped,            // a read was asked to stop (the window closed)
    NoSuchFile,             // the path names nothing
    BrokenLink,             // a symbolic link to nothing
    CannotExamine,          // the path's type cannot be found out
    CannotListDirectory,    // a directory of the search cannot be listed
    NotElevationFile,       // a file given by hand that is no sheet, XML DEM or zip by name or content
    NoLine,                 // the file is empty
    RowCountOutOfRange,     // %1 rows announced, %2 the most a block has
    LineMissing,            // line %1 missing, %2 data lines announced, %3 present
    RecordCountOutOfRange,  // a sheet read as a grid: %1 records announced, %2 the most a sheet holds
    RecordsMissing,         // %1 records announced, %2 present
    NoArea,                 // corners south-west %1 %2, north-east %3 %4 (DDDMMSS) enclose no area
    DirectoryMissing,       // the output's directory is gone
    CannotCreate,           // no file can be made in the output's directory
    CannotWrite,            // writing or flushing the output failed
    CannotReplace,          // the output cannot take the target's place
    CannotFlushDirectory,   // the output is in place, its directory cannot be flushed to disk
    OutputIsInput,          // the output would replace a file the run reads
    OutOfMemory,            // a block or an export does not fit in memory
    MemoryNeedTooLarge,     // a unit of work needs %1 at once, more than the memory budget of %2
    MosaicRowsTooLarge,     // mosaic rows %1 to %2 need %3 at once (%4 sheets), more than the budget of %5
    LoadNeverFits,          // a load needs %1; the budget of %2 has %3 held by the blocks loaded
    Stopped,                // the work was asked to stop (Ctrl-C, SIGTERM)
    NotDemTile,             // an XML file or zip entry that holds no GSI DEM: %1 why (one of those below)
    BadDemTile,             // a DEM tile (or its archive) that cannot be read: %1 why (one of those below)
    ZipNoDirectory,         // no end record of a central directory
    ZipDirectoryBroken,     // a central directory that breaks the format
    ZipDirectoryTooLarge,   // a central directory of %1 bytes, more than the %2 read
    ZipMultiDisk,           // an archive split across disks
    EntryEncrypted,         // an encrypted entry
    EntryMethod,            // an entry compressed with method %1, neither stored nor deflated
    EntrySizesDiffer,       // a stored entry whose two sizes differ
    EntryNoLocalHeader,     // no local header where the directory says
    EntryPastArchive,       // an entry's data beyond the archive's end
    EntryDataEnds,          // an entry's compressed data ends before its stream does
    EntryCannotInflate,     // an entry cannot be inflated: %1 zlib's reason
    EntryEndsEarly,         // an entry shorter than its declared %1 bytes
    EntryPastSize,          // an entry that inflates past its declared %1 bytes
    EntryBadCrc,            // an entry whose CRC (%2) is not its directory's (%1)
    EntryCannotSpill,       // a zip inside a zip cannot be inflated into a temporary file
    EntryTooLargeForTile,   // an XML entry declaring %1 bytes, more than a tile's %2
    ArchiveInflatesTooMuch, // an archive whose entries declare more than %1 bytes in all
    EntryMissing,           // an entry named that its archive does not hold
    ArchiveTooDeep,         // zips inside zips deeper than %1
    ZipNamedAsTile,         // a zip archive where a tile was named
    ArchiveHoldsNoTiles,    // a zip archive without DEM tiles
    LibraryCannotLoad,      // a library read late cannot be loaded
    LibraryLacksFunction,   // a library read late lacks function %1
    XmlEncodingNotRead,     // an XML encoding other than UTF-8 and Shift_JIS, %1 quoted
    XmlEncodingOfBytes,     // a document in %1 (UTF-16, UTF-32, EBCDIC), told by its bytes
    XmlHeadTooLong,         // a tuple list that does not start within the first %1 bytes
    XmlTailTooLong,         // a document going on for more than %1 bytes after its tuple list
    XmlSecondTupleList,     // a DEM with a second tuple list
    XmlGridSparse,          // a grid of %1 x %2 cells listing %3, beyond %4 cells and less than 1/%5 of it
    XmlGridBeyondBytes,     // a grid of %1 x %2 cells in %3 bytes, beyond %4 cells and too few bytes for 1/%5 of it
    XmlNotXml,              // bytes that open no element: %1 expat's reason, at line %2
    XmlMalformed,           // XML that breaks: %1 expat's reason, at line %2
    XmlRootNotDataset,      // a root element %1 other than GSI's Dataset
    XmlOtherFeature,        // another GSI feature %1 before any DEM
    XmlNoDem,               // a GSI dataset without a DEM
    XmlEndsBeforeDem,       // a document that ends before its DEM
    XmlTwoDems,             // a dataset of two DEMs
    XmlTupleListOutside,    // a tuple list that starts in an entity's text
    XmlNoTupleList,         // a DEM without a tuple list
    XmlNoType,              // a DEM without a type
    XmlUnknownType,         // a type %1 that GSI does not write
    XmlNoMeshCode,          // a DEM without a mesh code
    XmlNoEnvelope,          // a DEM without an envelope
    XmlUnknownSrs,          // an srsName %1 that is none of GSI's
    XmlCornersNotNumbers,   // envelope corners that are not two numbers
    XmlEnvelopeNoArea,      // an envelope that encloses nothing
    XmlEnvelopeOffEarth,    // an envelope beyond the earth's degrees
    XmlLimitsNotNumbers,    // grid limits that are not two whole numbers
    XmlGridNoCells,         // a grid of no cells
    XmlGridTooLarge,        // a grid of %1 x %2 cells, beyond MaxDemCells
    XmlCodeNamesNoMesh,     // a mesh code %1 (quoted) that names no mesh
    XmlGridNotTicks,        // a grid of %1 x %2 cells that does not cut mesh %3 into whole ticks
    XmlEnvelopeNotMesh,     // an envelope off the area of mesh %1
    XmlSequenceOrder,       // a sequence order %1 (quoted) other than +x-y
    XmlStartNotNumbers,     // a start point that is not two whole numbers
    XmlStartOutside,        // a start point %1 %2 outside the grid
    XmlTuplesPastGrid,      // %1 tuples from start point %2 %3, more than the %4 cells (%5 the English word) left
    TupleTooLong,           // line %1: a tuple longer than %2 bytes
    TupleListTooLong,       // a tuple list longer than the grid's %1 cells (%2 the English word)
    TupleListUnended,       // a file that ends inside its tuple list
    TupleMarkup,            // markup at line %1 inside the tuple list
    TupleNotPair,           // a tuple at line %1 that is not class,height
    TupleUnknownClass,      // an unknown cell class at line %1 (%2: blank and the class quoted, or nothing)
    TupleHeightNotNumber,   // a height at line %1 that is no number
    NoHeights,              // a DEM tile none of whose cells has a height
    TooManyPoints,          // %1 cells with a height, %2 the most a block holds
    RowsLeftOut,            // the record numbers show rows %2 of %1 left out; %3 records present
    GisUnavailable,         // a GeoTIFF cannot be written: the GIS module did not load (%1 why)
    GisModuleMissing,       // the GIS module %1 cannot be loaded: %2 why
    GisNoProgramDirectory,  // the GIS module %1 is not looked for: the program's directory is unknown
    GisModuleVersion,       // the GIS module %1 is of another interface than %2
    GisCannotLoadWindows,   // Windows cannot load the module: error %1
    GisNoEntryPoint,        // the module lacks its function %1
    GisBadCrs,              // a CRS %1 that GDAL cannot read
    GisCrsRefused,          // '%1' is %2, a kind of CRS no output takes
    CrsBoundWithoutBase,    // a bound CRS %1 without a base
    CrsProjectedAxes,       // a projected CRS of %1 axes, %2
    CrsCompound,            // a compound CRS %1
    CrsVertical,            // a vertical CRS %1
    CrsGeocentric,          // a geocentric CRS %1
    CrsGeographic3d,        // a 3D geographic CRS %1
    CrsEngineering,         // an engineering CRS %1
    CrsOtherKind,           // a CRS %1 neither geographic nor projected
    CrsUnreadableByProj,    // a CRS PROJ cannot read
    GisGridNoCells,         // a grid of %1 x %2 cells, none
    GisHeightCount,         // %1 heights for %2 cells
    GisNoCellSize,          // cells without a size
    GisCannotHoldGrid,      // GDAL cannot take the grid
    GisCannotCreateFile,    // GDAL cannot create the file
    GisCannotSetUpWarp,     // the warp's options are refused
    GisCannotWarp,          // the warp to %1 fails
    GisCannotReadBackWarp,  // the warped scratch file cannot be read
    GisNoSheets,            // a mosaic of nothing
    GisMosaicTooLarge,      // a mosaic beyond GDAL's sizes
    GisFirstMisfit,         // the first sheet %1 fits no lattice: %2 why
    GisMisfits,             // sheets on other lattices: %1 the sheets (GisSheetHas)
    GisSheetHas,            // sheet %1 and what it has, %2
    MisfitNoCells,          // a sheet of no cells
    MisfitNotExact,         // a sheet on no exact lattice
    MisfitDatum,            // a sheet on datum EPSG:%1
    MisfitCells,            // a sheet's cells of %1 x %2
    MisfitCellsNotTicks,    // a sheet's cells of no whole ticks
    MisfitOffLattice,       // a sheet's corners between lattice points
    GisSheetChanged,        // a sheet that changed since the mosaic was laid out
    GisCannotReadBackMosaic, // the mosaic's scratch file cannot be read
    GisPartNeedsOwnWriter,  // a mosaic in parts warped or of a codec the build does not encode
    GisNotAPart,            // a file that is no part of a mosaic
    GisPartOfOther,         // a part of another mosaic than %1's
    GisPartTwice,           // part %1 of %2 given again, as %3 holds it
    GisPartMissing,         // part %1 of %2 not given
    GisPartCutShort,        // a part cut short or damaged
    GisCannotOpenRaster,    // GDAL cannot open a raster input
    GisRasterBands,         // a raster input of %1 bands
    GisRasterNoGeotransform, // a raster input without a geotransform
    GisRasterNotNorthUp,    // a rotated, sheared or flipped raster input
    GisRasterNoCrs,         // a raster input without a CRS
    GisRasterNoLonLat,      // a raster input whose CRS has no way to degrees
    GisRasterOffEarth,      // a raster input whose extent maps nowhere
    GisNoWebTransformation, // no way from the web grid to a CRS
    GisCannotReopenRaster,  // a raster input that cannot be opened again
    GisCannotReadRaster,    // a window of a raster input that cannot be read
    NotATilePart,           // a file that is no part of a sharded tile set
    TilePartBroken,         // a part of a tile set that breaks its format or ends early
    ListSeparator,          // what joins the messages of a list argument
    WithDetail,             // %1 a message, %2 what a library said of it (its own English text)
    Unexpected,             // %1 what an exception from outside the program's own code says
};

struct Message;

/// One argument of a message: a text, the same in every language (a number,
/// a path, a name quoted from a file, a library's own English words), or
/// messages of their own, said in the language of the message they stand in
/// (several joined with ListSeparator's text).
class Argument {
public:
    Argument(std::string text);
    Argument(const char* text);
    Argument(Message message);
    Argument(std::vector<Message> messages);
    Argument(const Argument&);
    Argument(Argument&&) noexcept;
    Argument& operator=(const Argument&);
    Argument& operator=(Argument&&) noexcept;
    ~Argument();

    /// The argument in the language.
    std::string Text(Language language) const;

private:
    std::string m_text;
    std::vector<Message> m_messages;
};

/// A message of the table and its arguments, said in either language.
struct Message {
    MessageId Id;
    std::vector<Argument> Args;

    /// The table's text in the language, "%1".."%9" replaced by the
    /// arguments; one that is not given reads as nothing, one that the text
    /// does not name is left out (a word only one language needs).
    std::string Text(Language language) const;
};

/// Message{id, args}.Text(language).
std::string MessageText(MessageId id, Language language, const std::vector<Argument>& args = {});

/// What an errno value means: the table's text for the errors met with files,
/// whatever the process's locale; the C library's for the others (in the
/// process's language, English in the "C" locale).
std::string SystemErrorText(int error, Language language);

/// The message's text, followed by ": " and SystemErrorText when systemError
/// is not 0.
std::string ReasonText(const Message& message, Language language, int systemError = 0);

}  // namespace korvale::base
