// Stopping on signals: the first SIGINT or SIGTERM removes the process's
// scratch files and their side files at once and asks the work to stop, the
// second ends the process by the signal; a window's handler ends it at once;
// a signal ignored on entry stays ignored; a committed file is no scratch any
// more. Each case runs in a child process, which the signal changes for good.
#include "base/Stop.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/OutputFile.h"
#include "support/TestSupport.h"

namespace korvale::base {
namespace {

namespace fs = std::filesystem;
using korvale::test::NamesIn;
using korvale::test::TempDir;
using korvale::test::WriteFileBytes;

// The child is forked where it stands ("fast" death tests), so it writes into
// the parent's directory.
class StopDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
    TempDir m_dir;
};

TEST_F(StopDeathTest, TheFirstSignalRemovesScratchFilesAndAsksToStopTheSecondEnds)
{
    const fs::path dir = m_dir.Path();
    EXPECT_EXIT(
        {
            HandleStopSignals(SignalAction::Stop);
            ScratchFile scratch(dir / "out.tif");
            const fs::path overviews = fs::path(scratch.Path()).concat(".ovr.tmp");
            WriteFileBytes(overviews, "GDAL's");
            if (NamesIn(dir).size() != 2) std::_Exit(2);
            std::raise(SIGTERM);
            if (!NamesIn(dir).empty() || !StopRequested() || StopSignal() != SIGTERM) std::_Exit(3);
            std::raise(SIGTERM);
            std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{});
}

TEST_F(StopDeathTest, AWindowsHandlerEndsAtOnceWithoutItsScratchFiles)
{
    const fs::path dir = m_dir.Path();
    EXPECT_EXIT(
        {
            HandleStopSignals(SignalAction::End);
            const ScratchFile scratch(dir / "out.tif");
            std::raise(SIGINT);
            std::_Exit(2);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{});
}

TEST_F(StopDeathTest, ASignalIgnoredOnEntryStaysIgnored)
{
    EXPECT_EXIT(
        {
            std::signal(SIGINT, SIG_IGN);
            HandleStopSignals(SignalAction::Stop);
            std::raise(SIGINT);
            std::_Exit(StopRequested() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StopDeathTest, ACommittedFileIsNoScratchFile)
{
    const fs::path dir = m_dir.Path();
    EXPECT_EXIT(
        {
            HandleStopSignals(SignalAction::Stop);
            WriteByPathAtomically(dir / "out.tif", [](const fs::path& path) { WriteFileBytes(path, "whole"); });
            AtomicFile pending(dir / "next.tif");
            pending.Write("part");
            std::raise(SIGINT);
            EndBySignal(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.tif"});
    EXPECT_EQ(korvale::test::ReadFileBytes(dir / "out.tif"), "whole");
}

}  // namespace
}  // namespace korvale::base
