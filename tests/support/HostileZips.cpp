/*
 * Builds zip archives in memory that strain a reader: entries that unpack to very many mebibytes,
 * zips nested in zips, and a tile's XML with all its tuples alike. The public functions make entry
 * data, deflated through zlib where asked, and Archive lays the entries out with their directory.
 * Sizes and checksums always describe the unpacked bytes, so a reader that checks them finds them
 * consistent.
 */
#include "support/HostileZips.h"

#include <stdexcept>

#include <zlib.h>

namespace korvale::test {

namespace {

void Put16(std::string& out, std::uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, as zip stores its numbers: 0x04034b50 becomes the bytes 50 4B 03 04, which begin
// with "PK".
void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Raw deflate of bytes; `finish` ends the stream, else it ends at a byte
// boundary (a sync flush) so that more blocks may follow.
std::string Deflate(z_stream& z, const std::string& bytes, bool finish)
{
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    char buffer[1 << 16];
    int status;
    // A full buffer means that more output may be waiting. When finishing, the loop also goes on
    // until zlib reports the end of the stream.
    do {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
        // Z_BUF_ERROR is let through: it only says that a repeated call had nothing left to do.
        if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
        out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || (finish && status != Z_STREAM_END));
    return out;
}

// An entry ready to be written. Data holds the bytes as they stand in the archive, while Crc and
// Size belong to the unpacked content. Method is 0 for stored and 8 for deflated.
struct Packed {
    std::string Name;
    std::string Data;
    std::uint16_t Method;
    std::uint32_t Crc;
    std::uint64_t Size;
};

std::string Archive(const std::vector<Packed>& items)
{
    std::string out, directory;
    for (const Packed& p : items) {
        // Taken before the entry is appended, because the directory points at the start of its
        // local header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        // The local header and the directory record share this run of fields, from the version
        // needed to the extra length, so it is built once and used in both.
        std::string header;
        Put16(header, 20);          // version needed
        Put16(header, 1u << 11);    // UTF-8 names
        Put16(header, p.Method);
        Put16(header, 0);           // 00:00
        Put16(header, (36 << 9) | (10 << 5) | 1);  // 2016-10-01
        Put32(header, p.Crc);
        Put32(header, static_cast<std::uint32_t>(p.Data.size()));
        Put32(header, static_cast<std::uint32_t>(p.Size));
        Put16(header, static_cast<std::uint32_t>(p.Name.size()));
        Put16(header, 0);  // extra
        Put32(out, 0x04034b50);
        out += header + p.Name + p.Data;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);  // made by
        directory += header;
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        Put32(directory, offset);
        directory += p.Name;
    }
    // Where the directory starts; the end record below gives it with the directory's length, and
    // readers find the entries from there.
    const auto at = static_cast<std::uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<std::uint32_t>(items.size()));
    Put16(out, static_cast<std::uint32_t>(items.size()));
    Put32(out, static_cast<std::uint32_t>(directory.size()));
    Put32(out, at);
    Put16(out, 0);
    return out;
}

// Passing an earlier result as crc continues it: CrcOf(b, CrcOf(a)) is the checksum of a followed
// by b.
std::uint32_t CrcOf(const std::string& bytes, std::uint32_t crc = 0)
{
    return static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

std::string ZipOf(const std::vector<ZipItem>& items)
{
    std::vector<Packed> packed;
    for (const ZipItem& item : items) {
        Packed p{item.Name, item.Bytes, 0, CrcOf(item.Bytes), item.Bytes.size()};
        if (item.Deflated) {
            z_stream z{};
            // Negative window bits give raw deflate without zlib's header and trailer, as zip
            // entries need.
            deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            p.Data = Deflate(z, item.Bytes, true);
            deflateEnd(&z);
            p.Method = 8;
        }
        packed.push_back(std::move(p));
    }
    return Archive(packed);
}

std::string ZipOfRepeated(const std::string& name, const std::string& head, char unit, std::uint64_t mebibytes,
                          const std::string& tail)
{
    const std::string block(std::size_t{1} << 20, unit);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The head ends in a megabyte of the unit, so every copy of the block
    // after it refers back to the unit alone.
    std::string data = Deflate(z, head, false) + Deflate(z, block, false);
    // One more mebibyte compressed once and then appended as often as needed. Deflate looks back
    // at most 32 KiB, which is all unit here, and the flush ends on a byte boundary, so the same
    // bytes are valid after each copy.
    const std::string repeated = Deflate(z, block, false);
    std::uint32_t crc = CrcOf(block, CrcOf(head));
    const std::uint32_t blockCrc = CrcOf(block);
    // Starts at 1 because data already holds the first mebibyte: 1024 mebibytes take 1023 copies.
    for (std::uint64_t i = 1; i < mebibytes; ++i) {
        data += repeated;
        // Joins two checksums from the second part's length alone, so the repeated bytes are never
        // read again.
        crc = static_cast<std::uint32_t>(crc32_combine(crc, blockCrc, static_cast<z_off_t>(block.size())));
    }
    data += Deflate(z, tail, true);
    deflateEnd(&z);
    crc = CrcOf(tail, crc);
    return Archive({{name, data, 8, crc, head.size() + mebibytes * block.size() + tail.size()}});
}

// Replaces each tuple of the list with the same one and leaves the rest of the XML as it was. Both
// tags must be present in the tile.
std::string SameTuples(const std::string& tileXml)
{
    const std::string open = "<gml:tupleList>", close = "</gml:tupleList>";
    const std::size_t from = tileXml.find(open) + open.size(), to = tileXml.find(close);
    const std::string list = tileXml.substr(from, to - from);
    std::size_t tuples = 0;
    // A tuple is a type and a height with one comma between them, so the commas count the tuples
    // and the new list keeps the old length.
    for (const char c : list) tuples += c == ',';
    std::string same = "\r\n";
    for (std::size_t i = 0; i < tuples; ++i) same += "地表面,1.00\r\n";
    return tileXml.substr(0, from) + same + tileXml.substr(to);
}

// One level is a zip of width leaves, and each further level packs width copies of the zip before
// it. The leaves multiply while the work does not: 3 levels of width 10 hold 10 * 10 * 10 = 1000
// leaves after only three calls of ZipOf.
std::string NestedZips(const std::string& leaf, int levels, int width)
{
    std::vector<ZipItem> items;
    for (int i = 1; i <= width; ++i) items.push_back({"leaf-" + std::to_string(i) + ".xml", leaf});
    std::string zip = ZipOf(items);
    for (int level = 1; level < levels; ++level) {
        items.clear();
        for (int i = 1; i <= width; ++i) items.push_back({"inner-" + std::to_string(i) + ".zip", zip});
        zip = ZipOf(items);
    }
    return zip;
}

}  // namespace korvale::test
