/*
 * Keeps the user messages as English and Japanese templates and turns a Message, an id with its
 * arguments, into text in the language asked for. Message::Text finds the row by the id's number
 * and fills %1 to %9 from the arguments. An Argument is either plain text or a list of further
 * messages, so the two Text methods call each other down through nested messages. ReasonText then
 * adds the system's reason for a failure. The language is chosen only at that point, so one stored
 * message can be shown in either.
 */
#include "base/Messages.h"

#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

namespace korvale::base {

namespace {

// One message in both languages. The templates name their arguments by number, not by place, so
// each language can follow its own word order: GisPartMissing says "part %1 of %2" in English,
// while the Japanese text puts %2 first.
struct MessageRow {
    // Not used to find a row at run time, which goes by position. It is here so that InIdOrder can
    // check that the row stands in its right place.
    MessageId Id;
    // Also the text of what() in an Error, and the choice for a language other than Japanese.
    const char* English;
    // Filled from the same argument list as the English text, so a number must mean the same in
    // both. It may leave an argument out: TupleListTooLong has %1 and %2 in English but only %1
    // here.
    const char* Japanese;
};

// The rows stand in the order of the MessageId enumerators, because Message::Text uses the id as
// an index. A new message needs its enumerator and its row at the same position, ahead of
// Unexpected, which has to stay last; otherwise the assertion below the table stops the build. The
// assertion does not look at the placeholders: when their numbers change, the code that builds
// that id has to change its arguments too. As an example, RecordsMissing with the arguments 50 and
// 48 reads "the header announces 50 data records, the file holds 48".
constexpr MessageRow Messages[] = {
    {MessageId::CannotOpen, "cannot open the file", "ファイルを開けません"},
    {MessageId::NotARegularFile, "not a regular file", "通常のファイルではありません"},
    {MessageId::CannotRead, "cannot read the file", "ファイルを読み込めません"},
    {MessageId::ReadStopped, "reading was stopped", "読み込みを中止しました"},
    {MessageId::NoSuchFile, "no such file or directory", "ファイルまたはディレクトリがありません"},
    {MessageId::BrokenLink, "broken symbolic link", "リンク先がありません"},
    {MessageId::CannotExamine, "cannot be examined", "種類を調べられません"},
    {MessageId::CannotListDirectory, "cannot list the directory", "ディレクトリの中を読めません"},
    {MessageId::NotElevationFile, "is no elevation file: neither a .mem sheet, a GSI XML DEM nor a zip of them",
     "標高ファイルではありません（.mem のメッシュファイル、基盤地図情報の XML DEM とその zip を読み込めます）"},
    {MessageId::NoLine, "the file holds no line, not even a header",
     "ファイルに行がひとつもありません（ヘッダもありません）"},
    {MessageId::RowCountOutOfRange, "the header announces %1 grid rows (at position 142); a block needs 1 to %2",
     "ヘッダの示すグリッド行数が %1 です（位置 142）。ブロックには 1 から %2 行が必要です"},
    {MessageId::LineMissing, "line %1 is missing: the header announces %2 data lines, the file holds %3",
     "%1 行目がありません。ヘッダは %2 行のデータを示していますが、ファイルには %3 行しかありません"},
    {MessageId::RecordCountOutOfRange, "the header announces %1 data records (at position 142); a sheet holds 1 to %2",
     "ヘッダの示すデータレコード数が %1 です（位置 142）。シートには 1 から %2 レコードがあります"},
    {MessageId::RecordsMissing, "the header announces %1 data records, the file holds %2",
     "ヘッダは %1 レコードのデータを示していますが、ファイルには %2 レコードしかありません"},
    {MessageId::NoArea, "the corners (positions 29 to 56) enclose no area: south-west %1 %2, north-east %3 %4",
     "四隅（位置 29 から 56）が範囲を囲んでいません: 左下 %1 %2、右上 %3 %4"},
    {MessageId::DirectoryMissing, "its directory does not exist (it may have been deleted)",
     "保存先のディレクトリがありません（削除された可能性があります）"},
    {MessageId::CannotCreate, "cannot create a file in its directory", "保存先のディレクトリにファイルを作成できません"},
    {MessageId::CannotWrite, "cannot write the file", "ファイルに書き込めません"},
    {MessageId::CannotReplace, "cannot replace the file", "ファイルを置き換えられません"},
    {MessageId::CannotFlushDirectory, "the file is in place, but its directory cannot be flushed to disk",
     "ファイルは置き換えましたが、ディレクトリをディスクに書き出せません"},
    {MessageId::OutputIsInput, "would overwrite an input of this run; not written",
     "読み込んだファイルなので上書きしません"},
    {MessageId::OutOfMemory, "out of memory", "メモリが足りません"},
    {MessageId::MemoryNeedTooLarge,
     "needs %1 of memory at once, more than the memory budget of %2 (--memory or KORVALE_MEMORY sets it)",
     "一度に %1 のメモリが必要で、メモリの予算 %2 を超えます（環境変数 KORVALE_MEMORY で変えられます）"},
    {MessageId::MosaicRowsTooLarge,
     "rows %1 to %2 of the mosaic need %3 of memory at once (%4 sheets held), more than the memory budget of %5 "
     "(--memory or KORVALE_MEMORY sets it)",
     "モザイクの %1 行目から %2 行目までに一度に %3 のメモリが必要で（%4 枚を保持）、メモリの予算 %5 を超えます"},
    {MessageId::LoadNeverFits,
     "needs %1 of memory; of the memory budget of %2, the blocks loaded hold %3",
     "%1 のメモリが必要ですが、メモリの予算 %2 のうち %3 を読み込み済みのブロックが使っています"},
    {MessageId::Stopped, "stopped", "中止しました"},
    // Why a file or entry is no DEM, or a broken one: one of the reasons below.
    {MessageId::NotDemTile, "%1", "基盤地図情報の数値標高モデルではありません（%1）"},
    {MessageId::BadDemTile, "%1", "数値標高モデルとして読めません（%1）"},
    // The DEM reader's reasons, each said after the tile's name in English and
    // within the two above in Japanese.
    {MessageId::ZipNoDirectory, "is not a readable zip archive: no central directory at its end",
     "読める zip アーカイブではありません: 末尾に中央ディレクトリがありません"},
    {MessageId::ZipDirectoryBroken, "is not a readable zip archive: its central directory is broken",
     "読める zip アーカイブではありません: 中央ディレクトリが壊れています"},
    {MessageId::ZipDirectoryTooLarge, "has a central directory of %1 bytes, more than the %2 read",
     "中央ディレクトリが %1 バイトあり、読める %2 バイトを超えています"},
    {MessageId::ZipMultiDisk, "is split across several disks, which is not read",
     "複数のディスクに分割されたアーカイブは読めません"},
    {MessageId::EntryEncrypted, "is encrypted, which is not read",
     "暗号化されているため読めません"},
    {MessageId::EntryMethod, "is compressed with method %1, which is not read (only stored and deflated)",
     "圧縮方式 %1 は読めません（無圧縮と deflate のみ）"},
    {MessageId::EntrySizesDiffer, "is stored uncompressed with two different sizes",
     "無圧縮なのに二つの大きさが違います"},
    {MessageId::EntryNoLocalHeader, "has no local header where its archive's directory says",
     "中央ディレクトリの示す位置にローカルヘッダがありません"},
    {MessageId::EntryPastArchive, "has data beyond the end of its archive",
     "データがアーカイブの末尾を越えています"},
    {MessageId::EntryDataEnds, "cannot be inflated: its compressed data ends early",
     "展開できません（圧縮データが途中で終わっています）"},
    {MessageId::EntryCannotInflate, "cannot be inflated: %1",
     "展開できません: %1"},
    {MessageId::EntryEndsEarly, "ends before its declared size of %1 bytes: the archive is damaged",
     "示された大きさ %1 バイトより前で終わっています（アーカイブが壊れています）"},
    {MessageId::EntryPastSize, "inflates past its declared size of %1 bytes: the archive is damaged",
     "示された大きさ %1 バイトを超えて展開されます（アーカイブが壊れています）"},
    {MessageId::EntryBadCrc, "fails its CRC check (its archive says %1, its bytes give %2): the archive is damaged",
     "CRC が一致しません（アーカイブでは %1、データでは %2）。アーカイブが壊れています"},
    {MessageId::EntryCannotSpill, "cannot be inflated into a temporary file",
     "一時ファイルに展開できません"},
    {MessageId::EntryTooLargeForTile, "declares %1 bytes, more than the %2 a tile may hold",
     "大きさが %1 バイトとされ、タイルに許される %2 バイトを超えています"},
    {MessageId::ArchiveInflatesTooMuch,
     "would inflate to more than %1 bytes in all, the zips inside it included (an archive may inflate to 1 GiB, or "
     "64 times its size when that is more); not read",
     "中の zip も合わせて展開すると %1 バイトを超えるため読みません（アーカイブは 1 GiB か、その大きさの 64 倍の大きい方まで）"},
    {MessageId::EntryMissing, "is not in its archive",
     "アーカイブの中にありません"},
    {MessageId::ArchiveTooDeep, "is nested more than %1 archives deep",
     "アーカイブの入れ子が %1 段を超えています"},
    {MessageId::ZipNamedAsTile, "is a zip archive: name one of its entries",
     "zip アーカイブです。中のファイルを指定してください"},
    {MessageId::ArchiveHoldsNoTiles, "holds no DEM tiles",
     "数値標高モデルのタイルがありません"},
    {MessageId::LibraryCannotLoad, "cannot be loaded: this file cannot be read",
     "読み込めないため、このファイルを読めません"},
    {MessageId::LibraryLacksFunction, "has no function %1",
     "関数 %1 がありません"},
    {MessageId::XmlEncodingNotRead, "the encoding %1 is not read (only UTF-8 and Shift_JIS)",
     "文字コード %1 は読めません（UTF-8 と Shift_JIS のみ）"},
    {MessageId::XmlEncodingOfBytes, "is %1, which is not read (only UTF-8 and Shift_JIS)",
     "%1 の文書は読めません（UTF-8 と Shift_JIS のみ）"},
    {MessageId::XmlHeadTooLong, "its tuple list does not start within its first %1 bytes",
     "タプルリストが最初の %1 バイトの中で始まりません"},
    {MessageId::XmlTailTooLong, "goes on for more than %1 bytes after its tuple list",
     "タプルリストの後に %1 バイトを超えて続いています"},
    {MessageId::XmlSecondTupleList, "holds a second tuple list",
     "タプルリストが二つあります"},
    {MessageId::XmlGridSparse,
     "declares a grid of %1 x %2 cells but lists %3 of them (a grid of more than %4 cells is read when its list "
     "fills at least 1/%5 of it)",
     "%1 x %2 セルのグリッドですが、%3 セルしか並んでいません（%4 セルを超えるグリッドは 1/%5 以上並んでいるときだけ読みます）"},
    {MessageId::XmlGridBeyondBytes,
     "declares a grid of %1 x %2 cells in %3 bytes, too few to list them (a grid of more than %4 cells is read when "
     "its list fills at least 1/%5 of it)",
     "%1 x %2 セルのグリッドですが、%3 バイトではそれを並べきれません（%4 セルを超えるグリッドは 1/%5 以上並んでいるときだけ読みます）"},
    {MessageId::XmlNotXml, "is not XML: %1 (line %2)",
     "XML ではありません: %1（%2 行目）"},
    {MessageId::XmlMalformed, "is not well-formed XML: %1 (line %2)",
     "整形式の XML ではありません: %1（%2 行目）"},
    {MessageId::XmlRootNotDataset, "is no GSI DEM: its root element is %1",
     "ルート要素が %1 です"},
    {MessageId::XmlOtherFeature, "is no DEM: it holds %1",
     "%1 を含んでいます"},
    {MessageId::XmlNoDem, "is no DEM: it holds none",
     "数値標高モデルを含んでいません"},
    {MessageId::XmlEndsBeforeDem, "is no DEM: the file ends before one",
     "数値標高モデルが現れる前にファイルが終わっています"},
    {MessageId::XmlTwoDems, "holds more than one DEM",
     "数値標高モデルが 2 つ以上あります"},
    {MessageId::XmlTupleListOutside, "its tuple list does not start in the file's own text",
     "タプルリストがファイル自身の本文の中で始まっていません"},
    {MessageId::XmlNoTupleList, "has no tuple list",
     "タプルリストがありません"},
    {MessageId::XmlNoType, "has no DEM type",
     "DEM の種別がありません"},
    {MessageId::XmlUnknownType, "has an unknown DEM type %1",
     "未知の DEM の種別です %1"},
    {MessageId::XmlNoMeshCode, "has no mesh code",
     "メッシュコードがありません"},
    {MessageId::XmlNoEnvelope, "has no envelope",
     "範囲（envelope）がありません"},
    {MessageId::XmlUnknownSrs, "has the srsName %1, none of fguuid:jgd2000.bl, jgd2011.bl, jgd2024.bl",
     "srsName が %1 で、fguuid:jgd2000.bl、jgd2011.bl、jgd2024.bl のいずれでもありません"},
    {MessageId::XmlCornersNotNumbers, "has no envelope corners of two numbers each",
     "範囲の隅がそれぞれ 2 つの数値になっていません"},
    {MessageId::XmlEnvelopeNoArea, "has an envelope of no area",
     "範囲に広さがありません"},
    {MessageId::XmlEnvelopeOffEarth, "has an envelope off the earth",
     "範囲が地球上にありません"},
    {MessageId::XmlLimitsNotNumbers, "has no grid limits of two whole numbers each",
     "グリッドの範囲がそれぞれ 2 つの整数になっていません"},
    {MessageId::XmlGridNoCells, "has a grid of no cells",
     "グリッドにセルがありません"},
    {MessageId::XmlGridTooLarge, "has a grid of %1 x %2 cells, more than this reader takes",
     "グリッドが %1 x %2 セルで、読み込める大きさを超えています"},
    {MessageId::XmlCodeNamesNoMesh, "has the mesh code %1, which names no mesh",
     "メッシュコード %1 はメッシュを表していません"},
    {MessageId::XmlGridNotTicks, "has a grid of %1 x %2 cells, which does not cut mesh %3 into whole ticks",
     "%1 x %2 セルのグリッドではメッシュ %3 を割り切れません"},
    {MessageId::XmlEnvelopeNotMesh, "has an envelope that is not the area of its mesh code %1",
     "範囲がメッシュコード %1 の区域と合いません"},
    {MessageId::XmlSequenceOrder, "has the sequence order %1 (only +x-y, rows from the north, is read)",
     "並び順が %1 です（北の行からの +x-y のみ読めます）"},
    {MessageId::XmlStartNotNumbers, "has a start point that is not two whole numbers",
     "開始点が 2 つの整数になっていません"},
    {MessageId::XmlStartOutside, "has the start point %1 %2, which is outside its grid",
     "開始点 %1 %2 がグリッドの外にあります"},
    {MessageId::XmlTuplesPastGrid, "its tuple list holds %1 tuples from the start point %2 %3, more than the %4 %5 left in the grid",
     "タプルリストに開始点 %2 %3 から %1 組あり、グリッドに残る %4 セルを超えています"},
    {MessageId::TupleTooLong, "line %1: a tuple longer than %2 bytes",
     "%1 行目: %2 バイトより長い組があります"},
    {MessageId::TupleListTooLong, "its tuple list is longer than the grid's %1 %2",
     "タプルリストがグリッドの %1 セルより長くなっています"},
    {MessageId::TupleListUnended, "ends inside its tuple list",
     "タプルリストの途中で終わっています"},
    {MessageId::TupleMarkup, "line %1: markup inside the tuple list",
     "%1 行目: タプルリストの中にマークアップがあります"},
    {MessageId::TupleNotPair, "line %1: a tuple that is not class,height",
     "%1 行目: 「分類,標高」の形でない組があります"},
    {MessageId::TupleUnknownClass, "line %1: an unknown cell class%2",
     "%1 行目: 未知のセル分類です%2"},
    {MessageId::TupleHeightNotNumber, "line %1: a height that is no number",
     "%1 行目: 標高が数値ではありません"},
    {MessageId::NoHeights, "no cell of the tile has a height", "標高のあるセルがひとつもありません"},
    {MessageId::TooManyPoints, "the tile has %1 cells with a height; a block holds at most %2",
     "標高のあるセルが %1 個あります。ブロックには最大 %2 個です"},
    {MessageId::RowsLeftOut,
     "the record numbers show rows left out of the sheet's %1: records %2; the listing and the CSV hold the %3 "
     "records present",
     "レコード番号から、シートの %1 行のうち省かれた行があります: レコード %2。一覧と CSV はファイルにある %3 "
     "レコードだけを示します"},
    {MessageId::GisUnavailable, "cannot write a GeoTIFF: the GIS module did not load (%1)",
     "GeoTIFF を保存できません。GIS モジュールを読み込めません（%1）"},
    // The GIS module's loader and the module: GDAL's own words follow as a
    // detail (WithDetail).
    {MessageId::GisModuleMissing, "the GIS module %1 is not available: %2",
     "GIS モジュール %1 を使えません: %2"},
    {MessageId::GisNoProgramDirectory, "the GIS module %1 is not available: the program's own directory is not known",
     "GIS モジュール %1 を使えません: プログラムのディレクトリが分かりません"},
    {MessageId::GisModuleVersion, "the GIS module %1 is of another version than this program (interface %2)",
     "GIS モジュール %1 はこのプログラムと版が違います（インタフェース %2）"},
    {MessageId::GisCannotLoadWindows, "cannot load it (Windows error %1)",
     "読み込めません（Windows のエラー %1）"},
    {MessageId::GisNoEntryPoint, "it has no function %1",
     "関数 %1 がありません"},
    {MessageId::GisBadCrs, "cannot read the CRS '%1'",
     "CRS '%1' を読めません"},
    {MessageId::GisCrsRefused,
     "'%1' is %2; an output takes a 2D geographic or projected CRS, its heights staying as GSI gives them "
     "(orthometric, in metres)",
     "'%1' は%2です。出力には 2 次元の地理座標系か投影座標系を指定してください（標高は基盤地図情報のまま、メートル単位の正標高です）"},
    {MessageId::CrsBoundWithoutBase, "a bound CRS without a base (%1)", "元の座標系のない結合座標系（%1）"},
    {MessageId::CrsProjectedAxes, "a projected CRS of %1 axes (%2)", "軸が %1 個の投影座標系（%2）"},
    {MessageId::CrsCompound, "a compound CRS (%1)", "複合座標系（%1）"},
    {MessageId::CrsVertical, "a vertical CRS (%1)", "鉛直座標系（%1）"},
    {MessageId::CrsGeocentric, "a geocentric CRS (%1)", "地心座標系（%1）"},
    {MessageId::CrsGeographic3d, "a 3D geographic CRS (%1)", "3 次元の地理座標系（%1）"},
    {MessageId::CrsEngineering, "an engineering CRS (%1)", "工学座標系（%1）"},
    {MessageId::CrsOtherKind, "neither a geographic nor a projected CRS (%1)", "地理座標系でも投影座標系でもない座標系（%1）"},
    {MessageId::CrsUnreadableByProj, "a CRS PROJ cannot read", "PROJ の読めない座標系"},
    {MessageId::GisGridNoCells, "the grid has no cells (%1 x %2)",
     "グリッドにセルがありません（%1 x %2）"},
    {MessageId::GisHeightCount, "the grid holds %1 heights for %2 cells",
     "グリッドには %2 セルに対して %1 個の標高があります"},
    {MessageId::GisNoCellSize, "the grid's cells have no size",
     "グリッドのセルに大きさがありません"},
    {MessageId::GisCannotHoldGrid, "cannot hold the grid in GDAL",
     "グリッドを GDAL に渡せません"},
    {MessageId::GisCannotCreateFile, "cannot create the file",
     "ファイルを作成できません"},
    {MessageId::GisCannotSetUpWarp, "cannot set up the warp",
     "ワープ（座標変換）を準備できません"},
    {MessageId::GisCannotWarp, "cannot warp to %1",
     "%1 へワープできません"},
    {MessageId::GisCannotReadBackWarp, "cannot read back the warped grid",
     "ワープしたグリッドを読み戻せません"},
    {MessageId::GisNoSheets, "no sheet to mosaic",
     "モザイクにするシートがありません"},
    {MessageId::GisMosaicTooLarge, "the mosaic would be wider or taller than 2^31 - 1 cells",
     "モザイクの幅か高さが 2^31 - 1 セルを超えます"},
    {MessageId::GisFirstMisfit, "the first sheet %1 has %2; no mosaic",
     "最初のシート %1: %2。モザイクにできません"},
    {MessageId::GisMisfits, "sheets on different lattices cannot be mosaicked without resampling: %1",
     "格子の異なるシートはリサンプリングなしにはモザイクにできません: %1"},
    {MessageId::GisSheetHas, "%1 has %2",
     "%1: %2"},
    {MessageId::MisfitNoCells, "no cells",
     "セルがありません"},
    {MessageId::MisfitNotExact, "no exact lattice",
     "格子が厳密ではありません"},
    {MessageId::MisfitDatum, "another datum (EPSG:%1)",
     "測地系が異なります（EPSG:%1）"},
    {MessageId::MisfitCells, "cells of %1 x %2",
     "セルの大きさが %1 x %2 です"},
    {MessageId::MisfitCellsNotTicks, "cells of no whole number of ticks",
     "セルの大きさが目盛りの整数倍ではありません"},
    {MessageId::MisfitOffLattice, "corners off the lattice by a part of a cell",
     "隅が格子からセルの一部だけずれています"},
    {MessageId::GisSheetChanged, "the sheet read for the mosaic is not the one it was laid out with",
     "モザイクのために読んだシートが配置したときのものと違います"},
    {MessageId::GisCannotReadBackMosaic, "cannot read back the mosaic",
     "モザイクを読み戻せません"},
    {MessageId::GisPartNeedsOwnWriter,
     "a mosaic is written in parts only in its own CRS and with DEFLATE, ZSTD or LERC as this build encodes them",
     "モザイクを分割して書けるのは、自身の座標系で、このビルドが符号化できる DEFLATE、ZSTD、LERC のときだけです"},
    {MessageId::GisNotAPart, "not a part of a mosaic",
     "モザイクの部分ファイルではありません"},
    {MessageId::GisPartOfOther, "a part of another mosaic than %1",
     "%1 とは別のモザイクの部分ファイルです"},
    {MessageId::GisPartTwice, "holds part %1 of %2, as %3 does",
     "%3 と同じく %2 分割の第 %1 部分です"},
    {MessageId::GisPartMissing, "part %1 of %2 is not given",
     "%2 分割の第 %1 部分が指定されていません"},
    {MessageId::GisPartCutShort, "the part of a mosaic is cut short or damaged",
     "モザイクの部分ファイルが途中で切れているか壊れています"},
    {MessageId::GisCannotOpenRaster, "cannot be opened as a raster",
     "ラスタとして開けません"},
    {MessageId::GisRasterBands, "has %1 bands; a DEM has one",
     "バンドが %1 個あります。DEM のバンドは 1 個です"},
    {MessageId::GisRasterNoGeotransform, "has no geotransform",
     "ジオトランスフォームがありません"},
    {MessageId::GisRasterNotNorthUp, "is not north up (rotated, sheared or flipped rasters are not taken)",
     "北が上ではありません（回転、傾き、反転したラスタは読めません）"},
    {MessageId::GisRasterNoCrs, "has no CRS",
     "座標系がありません"},
    {MessageId::GisRasterNoLonLat, "its CRS cannot be transformed to longitudes and latitudes",
     "座標系を経緯度に変換できません"},
    {MessageId::GisRasterOffEarth, "its extent has no place on the earth's longitudes and latitudes",
     "範囲が地球上の経緯度に収まりません"},
    {MessageId::GisNoWebTransformation, "no transformation from the web grid to its CRS",
     "ウェブの格子から座標系への変換がありません"},
    {MessageId::GisCannotReopenRaster, "cannot be opened again",
     "もう一度開けません"},
    {MessageId::GisCannotReadRaster, "cannot be read",
     "読めません"},
    {MessageId::NotATilePart, "is not a part of a sharded tile set (what --tiles writes with --shard)",
     "分割したタイルセットの一部ではありません（--shard と --tiles で書いたもの）"},
    {MessageId::TilePartBroken, "is a damaged part of a sharded tile set (it breaks the format or ends early)",
     "分割したタイルセットの一部として壊れています（形式に合わないか途中で終わっています）"},
    {MessageId::ListSeparator, "; ", "、"},
    {MessageId::WithDetail, "%1: %2", "%1: %2"},
    {MessageId::Unexpected, "%1", "%1"},
};

// Runs at compile time and compares each row's id with its position. With two neighbouring rows
// swapped, the first of them already has an id one too high, and the result is false.
constexpr bool InIdOrder()
{
    for (std::size_t i = 0; i < std::size(Messages); ++i)
        if (static_cast<std::size_t>(Messages[i].Id) != i) return false;
    // The loop cannot notice rows absent from the end of the table. Unexpected is taken as the
    // last enumerator, so its number plus one must equal the number of rows: in a table of three
    // rows it would have to be 2.
    return static_cast<std::size_t>(MessageId::Unexpected) + 1 == std::size(Messages);
}
// A row in the wrong place would otherwise compile and show the text of another message, and too
// few rows would let Message::Text read past the end of the table.
static_assert(InIdOrder(), "one row per MessageId, in its order");

// The system errors a user meets with files. The English texts are the C
// library's in the "C" locale, so these say the same whatever locale a
// program runs in.
struct SystemError {
    // An errno value. These numbers differ between platforms, so the table is searched by value
    // and not indexed.
    int Error;
    const char* English;
    const char* Japanese;
};

// SystemErrorText takes the first row whose number matches, so the order matters only if two names
// share one number. Unlike in Messages, a row can be added anywhere. A name that some platform
// does not define needs an #ifdef, as EDQUOT has. Rows may share a translation, as EMFILE and
// ENFILE do in Japanese. Numbers outside the table still get a text, from the standard library.
const SystemError SystemErrors[] = {
    {ENOENT, "No such file or directory", "そのようなファイルやディレクトリはありません"},
    {EACCES, "Permission denied", "許可がありません"},
    {EPERM, "Operation not permitted", "操作が許可されていません"},
    {ENOSPC, "No space left on device", "デバイスに空き領域がありません"},
#ifdef EDQUOT
    {EDQUOT, "Disk quota exceeded", "ディスク使用量の上限を超えました"},
#endif
    {EFBIG, "File too large", "ファイルが大きすぎます"},
    {EISDIR, "Is a directory", "ディレクトリです"},
    {ENOTDIR, "Not a directory", "ディレクトリではありません"},
    {ENAMETOOLONG, "File name too long", "ファイル名が長すぎます"},
    {EROFS, "Read-only file system", "読み込み専用のファイルシステムです"},
    {EIO, "Input/output error", "入出力エラーです"},
    {EEXIST, "File exists", "ファイルが既にあります"},
    {ELOOP, "Too many levels of symbolic links", "シンボリックリンクの段数が多すぎます"},
    {EMFILE, "Too many open files", "開いているファイルが多すぎます"},
    {ENFILE, "Too many open files in system", "開いているファイルが多すぎます"},
    {ENOMEM, "Cannot allocate memory", "メモリが足りません"},
    {EBUSY, "Device or resource busy", "使用中です"},
    {ETXTBSY, "Text file busy", "使用中です"},
    {EXDEV, "Invalid cross-device link", "別のファイルシステムにあります"},
};

}  // namespace

// Plain text goes into both languages unchanged, which suits numbers, names and paths. Wording
// that has to be translated should be passed as a Message instead.
Argument::Argument(std::string text) : m_text(std::move(text)) {}
// Lets a string literal stand in a braced argument list, as in MemoryBudget's Grow. Going through
// std::string would take two user-defined conversions, and the language applies only one by
// itself. The text must not be null, since a std::string is built from it.
Argument::Argument(const char* text) : m_text(text) {}
// A single message is kept as a list of one. It is not turned into text here, because the language
// is not known yet.
Argument::Argument(Message message) { m_messages.push_back(std::move(message)); }
// An empty list is allowed and gives the empty text, because m_text is then empty as well.
Argument::Argument(std::vector<Message> messages) : m_messages(std::move(messages)) {}
// An Argument holds Messages and a Message holds Arguments. Copying, moving and destroying the
// vector of Messages needs that type complete, as it is at this point, so the defaulted members
// are defined here.
Argument::Argument(const Argument&) = default;
// Being noexcept lets a growing std::vector move its Arguments; otherwise it would copy them, with
// the messages nested inside.
Argument::Argument(Argument&&) noexcept = default;
Argument& Argument::operator=(const Argument&) = default;
Argument& Argument::operator=(Argument&&) noexcept = default;
Argument::~Argument() = default;

// Gives the text that replaces one placeholder. Nested messages are rendered in the same language
// as the message around them, so a sentence does not mix the two.
std::string Argument::Text(Language language) const
{
    // The list decides which kind of argument this is; m_text counts only when there are no
    // messages.
    if (m_messages.empty()) return m_text;
    std::string text;
    for (std::size_t i = 0; i < m_messages.size(); ++i) {
        // The separator is a message too, because the languages differ in it. It goes before each
        // item except the first: items a and b give "a; b" in English and "a、b" in Japanese.
        if (i > 0) text += MessageText(MessageId::ListSeparator, language);
        // May come back to this method through the nested message's own arguments. The recursion
        // ends because a message holds its arguments by value and so cannot contain itself.
        text += m_messages[i].Text(language);
    }
    return text;
}

// Copies the template in a single pass and puts the arguments in place of the placeholders.
// Inserted text goes straight to the output and is not searched again, so a file name that happens
// to contain "%1" appears as it is.
std::string Message::Text(Language language) const
{
    // There is no range check here. The assertion after the table covers the enumerators up to
    // Unexpected, but a number cast to MessageId from elsewhere would have to be checked by
    // whoever casts it.
    const MessageRow& row = Messages[static_cast<std::size_t>(Id)];
    const std::string_view text = language == Language::Japanese ? row.Japanese : row.English;
    std::string out;
    // Room for the template alone; the string grows when the arguments are longer than their
    // placeholders.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Turns the character after the current one into an argument index: '1' gives 0 and '9'
        // gives 8. A character below '1', such as '0', becomes negative and wraps to a huge
        // number, and one above '9' gives 9 or more. Neither passes the test for less than 9, so a
        // '%' before such a character is copied as ordinary text. The length test keeps the
        // lookahead inside the template.
        const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : Args.size();
        if (text[i] == '%' && n < 9) {
            if (n < Args.size()) out += Args[n].Text(language);
            // Steps over the digit, and the loop's own step then passes on to the next character.
            // Only one digit belongs to a placeholder, so "%12" is argument 1 followed by a '2'.
            ++i;
        } else {
            // Copying byte by byte keeps Japanese text whole: in UTF-8 the bytes of a multi-byte
            // character are 0x80 or above, so none of them is taken for '%'.
            out += text[i];
        }
    }
    return out;
}

// For callers that have no Message at hand. The arguments are copied into a temporary one, so the
// caller's list stays as it was.
std::string MessageText(MessageId id, Language language, const std::vector<Argument>& args)
{
    return Message{id, args}.Text(language);
}

// Gives the same wording in a language on each platform for the numbers in the table, independent
// of the locale.
std::string SystemErrorText(int error, Language language)
{
    for (const SystemError& known : SystemErrors)
        if (known.Error == error) return language == Language::Japanese ? known.Japanese : known.English;
    // A number outside the table gets the standard library's text. It cannot be asked for in a
    // language, so it may stand in English after a Japanese message.
    return std::error_code(error, std::generic_category()).message();
}

// Makes an Error's reason without its path, which Prefixed puts in front. CannotOpen with ENOENT
// gives "cannot open the file: No such file or directory".
std::string ReasonText(const Message& message, Language language, int systemError)
{
    std::string reason = message.Text(language);
    // 0 means that no system call failed, and the message then stands alone. Without this test it
    // would be followed by a text for error 0, which describes no failure.
    if (systemError != 0) reason += ": " + SystemErrorText(systemError, language);
    return reason;
}

}  // namespace korvale::base
