#include "support/DemPeers.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace korvale::test {

std::string ProgramOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin";
    for (std::size_t at = 0; at <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, colon - at)) / program;
        if (std::filesystem::exists(candidate)) return candidate.string();
        at = colon + 1;
    }
    return program;
}

namespace {

RunResult Unzip(const std::vector<std::string>& args)
{
    const RunResult run = RunProgram(ProgramOnPath("unzip"), args, std::filesystem::current_path());
    EXPECT_EQ(run.Status, 0) << run.Err;
    return run;
}

}  // namespace

void Demgen(const std::filesystem::path& dir, const std::vector<std::string>& args)
{
    const RunResult run = RunProgram("demgen", args, dir);
    ASSERT_EQ(run.Status, 0) << run.Err;
}

std::string UnzipEntry(const std::filesystem::path& archive, const std::string& entry)
{
    return Unzip({"-p", archive.string(), entry}).Out;
}

std::vector<std::string> UnzipNames(const std::filesystem::path& archive)
{
    return SplitLines(Unzip({"-Z1", archive.string()}).Out);
}

std::string UnzipDetails(const std::filesystem::path& archive)
{
    return Unzip({"-Zv", archive.string()}).Out;
}

}  // namespace korvale::test
