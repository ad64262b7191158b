#include "catalog/Catalog.h"

#include <algorithm>
#include <iterator>

#include "dem/Ascii.h"
#include "mesh/InputFile.h"
#include "mesh/MeshStore.h"

namespace korvale::catalog {

namespace {

// The name rules, tried in this order.
struct NameRule {
    FileKind Kind;
    bool (*Marks)(std::string_view name);
};

constexpr NameRule NameRules[] = {
    {FileKind::MeshSheet, [](std::string_view name) { return dem::ContainsIgnoringAsciiCase(name, ".mem"); }},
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
        return static_cast<unsigned char>(dem::UpperAscii(c)) < static_cast<unsigned char>(dem::UpperAscii(d));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upperLess)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upperLess)) return false;
    return a < b;
}

mesh::CatalogueFields ReadCatalogueFields(const std::filesystem::path& path, FileKind kind)
{
    // A new kind reads its own head here.
    switch (kind) {
    case FileKind::None:
    case FileKind::MeshSheet:
        break;
    }
    return mesh::ReadCatalogueFields(mesh::ReadFileHead(path, mesh::MeshRecordLength));
}

}  // namespace korvale::catalog
