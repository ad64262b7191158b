// Outputs appear whole or not at all: GDAL writes a temporary file of a short
// name of its own beside the target, which is flushed, given the replaced
// file's mode and renamed over the target once complete, and the directory
// flushed. (The mesh module's writers follow the same rules; this module
// links only dem.)
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "base/Utf8Path.h"

namespace korvale::gis {

using base::PathOfUtf8;
using base::Utf8OfPath;

/// A new, empty file of a name of its own beside target (".korvale-XXXXXXXX.tmp"),
/// removed with every file whose name starts with it (what GDAL adds beside
/// it) when the object goes, unless Keep was called.
class ScratchFile {
public:
    /// Throws Failure naming target when no file can be made in its directory.
    explicit ScratchFile(const std::string& target);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    /// UTF-8, for GDAL.
    const std::string& Path() const noexcept { return m_path; }
    /// Gives the file the mode of the file it replaces, flushes it, renames it
    /// over target and flushes the directory; throws Failure naming target
    /// when a step fails (target is as it was unless only the last one failed).
    void RenameOver(const std::string& target);

private:
    std::string m_path;
    bool m_renamed = false;
};

/// Runs write(path) on a ScratchFile beside target and renames it over target.
/// Any exception leaves target as it was and no file behind.
void WriteAtomically(const std::string& target, const std::function<void(const std::string& path)>& write);

}  // namespace korvale::gis
