// The batch converter's work: finding mesh files below the paths it is given,
// with the catalogue's rule, and converting one file into its text and CSV
// exports through the same loader and writers as the viewer.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "mesh/MeshStore.h"

namespace korvale::convert {

/// One thing the search came upon: a mesh file to convert, or a path that
/// failed on the way (Error not empty), reported in its place.
struct FoundPath {
    std::filesystem::path Path;
    std::string Error;
};

/// The mesh files named by path, in a deterministic order. A directory is
/// searched depth first, entries sorted by name, hidden ones included; a
/// subdirectory is searched where its entry comes, before the later entries.
/// Every entry whose name contains ".mem" (ASCII case ignored) and which is a
/// regular file, or a symbolic link to one, is a mesh file. Symbolic links to
/// directories are not followed (so link loops end), and a directory whose
/// name contains ".mem" is searched but is no file. Any other path is taken
/// as a mesh file whatever its name. Missing paths, directories that cannot
/// be listed, broken links and special files come back as errors.
std::vector<FoundPath> FindMeshFiles(const std::filesystem::path& path);

struct Outputs {
    bool Text = true;
    bool Csv = true;
};

/// Loads the mesh file into slot 0 of the store and, once the whole file has
/// converted, writes NAME.txt and/or NAME.csv into outputDir (NAME the
/// export name of the file's name). Returns an empty string on success, or
/// the reason the file was not converted; then no output of this file is left
/// in outputDir.
std::string ConvertFile(korvale::mesh::MeshStore& store, const std::filesystem::path& file,
                        const std::filesystem::path& outputDir, Outputs outputs);

}  // namespace korvale::convert
