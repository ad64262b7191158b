// What the XML DEM tests run beside the reader: demgen, which writes the
// tiles and zips, and Info-ZIP's unzip, the peer that inflates them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvale::test {

/// Runs the built demgen in dir with the arguments; fails the test unless it
/// succeeds.
void Demgen(const std::filesystem::path& dir, const std::vector<std::string>& args);

/// The entry's bytes as `unzip -p` writes them.
std::string UnzipEntry(const std::filesystem::path& archive, const std::string& entry);

/// The archive's entry names as `unzip -Z1` lists them, in its order.
std::vector<std::string> UnzipNames(const std::filesystem::path& archive);

/// The archive's listing by `unzip -Zv` (every field of every entry).
std::string UnzipDetails(const std::filesystem::path& archive);

}  // namespace korvale::test
