// libFuzzer harness of the XML DEM reader: any bytes, read as a whole tile
// and as the metadata a listing reads, give a grid or the reader's error and nothing
// else (no crash, no other exception, no read outside the bytes). The seeds
// in corpus/xmldem are small tiles of each kind and a file of another product.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dem/XmlDem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The name tells DEM5B from DEM5C and gives the date.
    constexpr std::string_view Name = "FG-GML-5238-74-00-DEM5C-20161001.xml";
    try {
        const korvale::dem::DemGrid grid = korvale::dem::ReadDemXml(bytes, Name);
        if (grid.Heights.size() != grid.CellCount() || grid.Classes.size() != grid.CellCount()) __builtin_trap();
    } catch (const korvale::base::Error&) {
    }
    try {
        (void)korvale::dem::ReadDemXmlInfo(bytes, Name);
    } catch (const korvale::base::Error&) {
    }
    return 0;
}
