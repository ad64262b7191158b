// The converter's command line: the outputs asked for, the options that shape
// them and the paths to convert, with every rule that the command line alone
// decides (an option given twice, an option without the output it applies
// to) checked before anything is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Convert.h"
#include "ReliefOptions.h"
#include "Tiles.h"

namespace korvale::convert {

/// What the run says of its progress besides its messages.
enum class ProgressMode {
    Auto,  // a line on stderr when it is a terminal
    Line,  // that line on stderr whatever it is
    Json,  // one JSON object a line on stdout (docs/progress.md)
    None,
};

/// --shard K/N: the K-th (1..N) of N disjoint parts of the run's outputs.
struct Shard {
    int K = 1;
    int N = 1;
    /// --shard was given: a tile set is then written as a part, even the one
    /// part of 1/1, for --join to make the set of.
    bool Given = false;
    bool Whole() const noexcept { return N == 1; }
};

struct CommandLine {
    bool Help = false;
    bool Version = false;
    /// --join OUT: Paths are the parts to join into OUT (nothing converts).
    std::filesystem::path Join;
    /// --latest: of the inputs of one cell, only the newest survey converts.
    bool Latest = false;
    /// --force: every output is made again, up to date or not.
    bool Force = false;
    ProgressMode Progress = ProgressMode::Auto;
    Shard Part;
    Settings Convert;
    TileOptions Tiles;
    /// 0: one per core.
    int Jobs = 0;
    /// --memory; nothing when not given.
    std::optional<std::uint64_t> Memory;
    /// --relief and the settings of its kinds.
    ReliefRequest Relief;
    std::vector<std::string> Paths;
};

/// The command line, or nothing with error set to a usage error's text
/// (without the program's name). Options take their value as "--name VALUE"
/// or "--name=VALUE"; "--" ends them, and "-" is a path. An option that takes
/// a value may be given once: a second time is an error naming it, whatever
/// the values. Without any output option the listing and the CSV are asked
/// for. --help and --version end the reading where they stand. With --join
/// no other option but --progress is taken, and the paths are the parts.
std::optional<CommandLine> ParseCommandLine(int argc, char** argv, std::string& error);

}  // namespace korvale::convert
