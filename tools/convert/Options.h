// The converter's command line: the outputs asked for, the options that shape
// them and the paths to convert, with every rule that the command line alone
// decides (an option given twice, an option without the output it applies
// to) checked before anything is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Convert.h"
#include "Tiles.h"

namespace korvale::convert {

struct CommandLine {
    bool Help = false;
    bool Version = false;
    Settings Convert;
    TileOptions Tiles;
    /// 0: one per core.
    int Jobs = 0;
    /// --memory; nothing when not given.
    std::optional<std::uint64_t> Memory;
    std::vector<std::string> Paths;
};

/// The command line, or nothing with error set to a usage error's text
/// (without the program's name). Options take their value as "--name VALUE"
/// or "--name=VALUE"; "--" ends them, and "-" is a path. An option that takes
/// a value may be given once: a second time is an error naming it, whatever
/// the values. Without any output option the listing and the CSV are asked
/// for. --help and --version end the reading where they stand.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, std::string& error);

}  // namespace korvale::convert
