/*
 * Decides what a file is, first by its name and then by its first bytes, and turns it into
 * catalogue entries. The name rules need no file access; the content check opens the file and
 * overrides the name when it recognises a zip or XML. KindOfFile and the listing share that second
 * decision through KindOfHead.
 */
#include "catalog/Catalog.h"

#include <algorithm>
#include <iterator>

#include "base/Ascii.h"
#include "base/Cp932.h"
#include "base/InputFile.h"
#include "base/Utf8Path.h"
#include "dem/FileStart.h"

namespace korvale::catalog {

namespace {

// The name rules, tried in this order.
struct NameRule {
    FileKind Kind;
    bool (*Marks)(std::string_view name);
};

// "FG-GML-*-DEM*.xml": the "-DEM" after the prefix, and the extension after that.
bool MarksDemTile(std::string_view name)
{
    constexpr std::string_view Prefix = "FG-GML-";
    constexpr std::string_view Extension = ".xml";
    if (!base::StartsWithIgnoringAsciiCase(name, Prefix) || !base::EndsWithIgnoringAsciiCase(name, Extension)) return false;
    // Keeps the unsigned length below, the name's size less 10, from wrapping.
    if (name.size() < Prefix.size() + Extension.size()) return false;
    // Starts at the prefix's last hyphen, which may itself open "-DEM": "FG-GML-DEM.xml" leaves
    // "-DEM" and matches.
    const std::string_view middle = name.substr(Prefix.size() - 1, name.size() - Prefix.size() + 1 - Extension.size());
    return base::ContainsIgnoringAsciiCase(middle, "-DEM");
}

// Order matters for names that fit two rules: "x.mem.zip" is marked a mesh sheet, not an archive.
constexpr NameRule NameRules[] = {
    {FileKind::MeshSheet, [](std::string_view name) { return base::ContainsIgnoringAsciiCase(name, ".mem"); }},
    {FileKind::DemTile, MarksDemTile},
    {FileKind::DemArchive, [](std::string_view name) { return base::EndsWithIgnoringAsciiCase(name, ".zip"); }},
};

}  // namespace

FileKind KindOfName(std::string_view name)
{
    for (const NameRule& rule : NameRules)
        if (rule.Marks(name)) return rule.Kind;
    return FileKind::None;
}

bool NameBefore(std::string_view a, std::string_view b)
{
    const auto upperLess = [](char c, char d) {
        return static_cast<unsigned char>(base::UpperAscii(c)) < static_cast<unsigned char>(base::UpperAscii(d));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upperLess)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upperLess)) return false;
    // The names differ at most in ASCII case here; raw bytes then put "A.MEM" (0x41) before
    // "a.mem" (0x61), so a sort does not depend on the order the names came in.
    return a < b;
}

FileKind KindOfContent(std::string_view head)
{
    if (dem::StartsAsZip(head)) return FileKind::DemArchive;
    if (dem::XmlBytesOf(head) != dem::XmlBytes::None) return FileKind::DemTile;
    return FileKind::None;
}

namespace {

// No signature of a mesh sheet is tested, so a sheet is what remains when neither bytes nor name
// decide.
FileKind KindOfHead(std::string_view head, FileKind byName)
{
    const FileKind content = KindOfContent(head);
    if (content != FileKind::None) return content;
    return byName == FileKind::None ? FileKind::MeshSheet : byName;
}

}  // namespace

FileKind KindOfFile(const std::filesystem::path& path, FileKind byName)
{
    try {
        return KindOfHead(base::ReadFileHead(path, dem::FileStartBytes), byName);
    } catch (const base::Error&) {
        return byName == FileKind::None ? FileKind::MeshSheet : byName;
    }
}

mesh::CatalogueFields ReadCatalogueFields(const std::filesystem::path& path, FileKind)
{
    return mesh::ReadCatalogueFields(base::ReadFileHead(path, mesh::MeshRecordLength));
}

std::vector<CatalogueEntry> ReadCatalogueEntries(const std::filesystem::path& path, FileKind kind,
                                                 std::optional<base::Error>* unread)
{
    try {
        return base::MemoryGuarded(base::Utf8OfPath(path), [&] {
            std::vector<CatalogueEntry> entries;
            // One read of the head tells the kind and holds a sheet's fields.
            const std::string head = base::ReadFileHead(path, std::max(dem::FileStartBytes, mesh::MeshRecordLength));
            const FileKind read = KindOfHead(head, kind);
            if (!IsDemKind(read)) {
                // The head can be longer than a record, so the decoder is given the record's part
                // alone.
                entries.push_back({mesh::ReadCatalogueFields(std::string_view(head).substr(0, mesh::MeshRecordLength)), {path, {}, {}}, read});
                return entries;
            }
            // What the listing skipped is not passed on: *unread is set only by an error thrown
            // out of this block.
            dem::DemListing listing = dem::ListDemTiles(path);
            for (dem::DemTileInfo& tile : listing.Tiles)
                entries.push_back({{base::Utf8ToCp932(tile.Code), base::Utf8ToCp932(dem::CatalogueText(tile))},
                                   std::move(tile.Path), read});
            return entries;
        });
    } catch (const base::Error& e) {
        if (unread) *unread = e;
        return {};
    }
}

}  // namespace korvale::catalog
