// What a run tells while it works. Its messages go to stderr as
// "korvale-convert: ...", each once, in input order. Its progress: on a
// terminal one line kept at the bottom of stderr (inputs done, cells, bytes
// written, rate, time left); with --progress json one JSON object a line on
// stdout for another program to read (the schema is docs/progress.md), its
// warnings and errors among them; otherwise nothing more.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Options.h"

namespace korvale::convert {

/// What became of one input.
enum class InputStatus {
    Converted,
    Failed,
    UpToDate,  // its outputs were up to date with it: nothing was made again
};

class RunReport {
public:
    /// terminal: whether stderr is a terminal (ProgressMode::Auto shows the
    /// line only then).
    RunReport(ProgressMode mode, bool terminal);

    /// The run begins: `inputs` sheets and tiles to convert (entries passed
    /// over are not counted), `outputs` planned, the part of a shard.
    void Start(std::size_t inputs, std::size_t outputs, const Shard& part);
    /// An input is done: its cells and the bytes its outputs took.
    void InputDone(const std::string& path, InputStatus status, std::uint64_t cells, std::uint64_t bytes);
    /// Work on an output of all inputs begins ("mosaic", "tiles").
    void Stage(const char* stage, const std::string& path);
    /// Bytes written by an output of all inputs.
    void Wrote(std::uint64_t bytes);

    void Error(const std::string& line);
    void Warning(const std::string& line);
    /// A line said as it is (what a tile set holds), on a terminal only.
    void Note(const std::string& line);
    /// The datum transformation and the datum grids it lacked, once per run
    /// for each one met.
    void Transformation(const std::string& line, const std::vector<std::string>& datumWarnings);
    bool Failed() const { return m_failed; }

    /// The run stopped by signal (before the program ends by it).
    void Stopped(int signal);
    /// The run ends with its exit status.
    void End(int status);

private:
    void Print(const std::string& line);
    void ShowLine(bool force);
    void ClearLine();
    void Json(const std::string& object);
    std::string Counts() const;

    ProgressMode m_mode;
    bool m_line;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_shown{};
    std::size_t m_total = 0, m_done = 0, m_converted = 0, m_failedInputs = 0, m_upToDate = 0;
    std::uint64_t m_cells = 0, m_bytes = 0;
    std::string m_stage;
    int m_width = 0;
    std::set<std::string> m_transformations;
    bool m_failed = false;
};

}  // namespace korvale::convert
