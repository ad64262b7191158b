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
/// name contains ".mem" is searched but is no file. Any other path is a mesh
/// file whatever its name, if it is a regular file or a link to one. Missing
/// paths, directories that cannot be listed, broken links and special files
/// (devices, FIFOs, sockets) come back as errors.
std::vector<FoundPath> FindMeshFiles(const std::filesystem::path& path);

/// The same file met again under another spelling (a file named twice, or a
/// directory and a file inside it) has the same key. A symbolic link keeps
/// its own name, as its exports are named after it.
std::filesystem::path FileKey(const std::filesystem::path& path);

struct Outputs {
    bool Text = true;
    bool Csv = true;
};

struct ConvertResult {
    /// Why the file was not converted (nothing was written), or why an output
    /// could not be written (each naming its file); empty when all went well.
    std::vector<std::string> Errors;
    /// At least one output file was written.
    bool Wrote = false;
};

/// Loads the mesh file into slot 0 of the store and, once the whole file has
/// converted, writes NAME.txt and/or NAME.csv into outputDir (NAME the
/// export name of the file's name), each whole or not at all. A file that
/// does not convert writes nothing. An output that cannot be written leaves
/// what stood under its name before; the other output is still written.
ConvertResult ConvertFile(korvale::mesh::MeshStore& store, const std::filesystem::path& file,
                          const std::filesystem::path& outputDir, Outputs outputs);

}  // namespace korvale::convert
