// gis_probe MODULE_DIR SHEET TARGET CRS: a program as the converter will be,
// for the tests that need a process of their own: loads the GIS module from
// MODULE_DIR, reads the mesh file SHEET (sea as the height GDAL reads) and
// writes it warped to CRS as the GeoTIFF TARGET. Prints the transformation
// and then each datum warning on a line of standard output, an error on
// standard error; exit status 0 when written.
#include <cstdio>
#include <exception>

#include "gis/GisLoader.h"
#include "mesh/MeshSheet.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: gis_probe MODULE_DIR SHEET TARGET CRS\n", stderr);
        return 2;
    }
    try {
        korvale::gis::GisModule& gis = korvale::gis::LoadGisModule(argv[1]);
        const korvale::dem::DemGrid grid = korvale::mesh::ReadMeshSheet(argv[2], {korvale::dem::SeaHeights::Keep}).Grid;
        korvale::gis::WriteOptions options;
        options.Crs = argv[4];
        const korvale::gis::Outcome outcome = gis.WriteGrid(grid, argv[3], options);
        std::printf("%s\n", outcome.Transformation.c_str());
        for (const std::string& warning : outcome.DatumWarnings) std::printf("%s\n", warning.c_str());
        if (!outcome.Ok()) std::fprintf(stderr, "%s\n", outcome.Error.c_str());
        return outcome.Ok() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
