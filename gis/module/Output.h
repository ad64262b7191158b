// Outputs appear whole or not at all, as every output of the program does
// (base/OutputFile.h): what GDAL writes by path goes to a hidden scratch file
// beside the target, renamed over it once complete, and removed with GDAL's
// side files on every way out that is not a success.
#pragma once

#include <functional>
#include <string>

#include "base/OutputFile.h"
#include "base/Utf8Path.h"

namespace korvale::gis {

/// How a commit flushes the directory, for WriteOptions::FlushDirectory.
inline base::DirectoryFlush FlushOf(bool flushDirectory)
{
    return flushDirectory ? base::DirectoryFlush::EachFile : base::DirectoryFlush::ByCaller;
}

/// base::WriteByPathAtomically with the UTF-8 paths GDAL takes.
inline void WriteByPath(const std::string& target, const std::function<void(const std::string& path)>& write,
                        bool flushDirectory = true)
{
    base::WriteByPathAtomically(
        base::PathOfUtf8(target), [&](const std::filesystem::path& scratch) { write(base::Utf8OfPath(scratch)); },
        FlushOf(flushDirectory));
}

}  // namespace korvale::gis
