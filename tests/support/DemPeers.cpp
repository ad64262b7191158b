/*
 * Runs demgen and unzip for the tests and turns a nonzero exit into a test failure that shows the
 * program's error output. The three unzip readers share one helper and return its standard output.
 */
#include "support/DemPeers.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/RunProgram.h"
#include "support/TestSupport.h"

namespace korvale::test {

namespace {

RunResult Unzip(const std::vector<std::string>& args)
{
    const RunResult run = RunPeer("unzip", args, std::filesystem::current_path());
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(run.Status, 0) << run.Err;
    return run;
}

}  // namespace

void Demgen(const std::filesystem::path& dir, const std::vector<std::string>& args)
{
    const RunResult run = RunProgram("demgen", args, dir);
    // ASSERT leaves only this function; the calling test goes on.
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
