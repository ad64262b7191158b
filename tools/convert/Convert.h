// The batch converter's work: finding mesh files below the paths it is given,
// with the catalogue's walk and rules, and converting one file into its text
// and CSV exports through the same loader and writers as the viewer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mesh/MeshStore.h"
#include "mesh/OutputFile.h"

namespace korvale::convert {

/// One thing the search came upon: a mesh file to convert, or a path that
/// failed on the way (Error not empty), reported in its place.
struct FoundPath {
    std::filesystem::path Path;
    std::string Error;
};

/// The mesh files named by path, in the catalogue's order. A directory is
/// walked as the viewer's search walks it (catalog/DirectoryWalk.h): depth
/// first, names in the catalogue's order, hidden ones included, a
/// subdirectory searched where its entry comes. Every entry whose name marks
/// a mesh sheet and which is a regular file, or a symbolic link to one, is a
/// mesh file. Symbolic links to directories are not followed (so link loops
/// end), and a directory whose name marks a sheet is searched but is no
/// file. Any other path is a mesh file whatever its name, if it is a regular
/// file or a link to one. Missing paths, directories that cannot be listed,
/// broken links and special files (devices, FIFOs, sockets) come back as
/// errors.
std::vector<FoundPath> FindMeshFiles(const std::filesystem::path& path);

struct Outputs {
    bool Text = true;
    bool Csv = true;
};

struct ConvertResult {
    /// Why the file was not converted (nothing was written), or why an output
    /// could not be written (each naming its file); empty when all went well.
    std::vector<std::string> Errors;
    /// What the user should know of a file that converted: the rows its
    /// record numbers show to be left out (the exports still follow the
    /// records present).
    std::vector<std::string> Warnings;
    /// At least one output file was written.
    bool Wrote = false;
};

/// Loads the mesh file into slot 0 of the store and, once the whole file has
/// converted, writes NAME.txt and/or NAME.csv into outputDir (NAME the
/// export name of the file's name), each whole or not at all. A file that
/// does not convert writes nothing. An output that is one of the run's
/// inputs, or cannot be written, leaves what stood under its name before; the
/// other output is still written.
ConvertResult ConvertFile(korvale::mesh::MeshStore& store, const std::filesystem::path& file,
                          const std::filesystem::path& outputDir, Outputs outputs,
                          const korvale::mesh::InputSet& inputs);

}  // namespace korvale::convert
