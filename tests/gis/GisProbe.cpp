// gis_probe: a program as the converter is, for the tests that need a process
// of their own (GDAL and PROJ keep what they found for the life of the
// process; a limit on the address space is the process's).
//
//   gis_probe MODULE_DIR SHEET TARGET CRS
//     loads the GIS module from MODULE_DIR, reads the mesh file SHEET (sea as
//     the height GDAL reads) and writes it warped to CRS as the GeoTIFF
//     TARGET; prints the transformation and then each datum warning on a
//     line of standard output.
//   gis_probe MODULE_DIR --mosaic N TARGET
//     writes the COG TARGET of a lattice of N x N 10 m sheets (1125 x 750
//     cells each) of which only the diagonal is there, the north-west first:
//     sheet k's cell (row, column) is ProbeHeight(row, column), each sheet
//     made when the mosaic asks for it.
//
// An error goes to standard error; exit status 0 when written.
#include <cstdio>
#include <exception>
#include <string>

#include "ProbeMosaic.h"
#include "gis/GisLoader.h"
#include "mesh/MeshSheet.h"

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fputs("usage: gis_probe MODULE_DIR SHEET TARGET CRS | gis_probe MODULE_DIR --mosaic N TARGET\n", stderr);
        return 2;
    }
    try {
        korvale::gis::GisModule& gis = korvale::gis::LoadGisModule(argv[1]);
        korvale::gis::Outcome outcome;
        if (std::string(argv[2]) == "--mosaic") {
            const int n = std::stoi(argv[3]);
            korvale::gis::WriteOptions options;
            options.Format = korvale::gis::FileFormat::Cog;
            options.Compression = korvale::gis::Codec::Zstd;
            options.Threads = 4;
            outcome = gis.WriteMosaic(korvale::test::ProbeSheets(n), korvale::test::ProbeSheet, argv[4], options);
        } else {
            const korvale::dem::DemGrid grid =
                korvale::mesh::ReadMeshSheet(argv[2], {korvale::dem::SeaHeights::Keep}).Grid;
            korvale::gis::WriteOptions options;
            options.Crs = argv[4];
            outcome = gis.WriteGrid(grid, argv[3], options);
            std::printf("%s\n", outcome.Transformation.c_str());
            for (const std::string& warning : outcome.DatumWarnings) std::printf("%s\n", warning.c_str());
        }
        if (!outcome.Ok()) std::fprintf(stderr, "%s\n", outcome.Error.c_str());
        return outcome.Ok() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
