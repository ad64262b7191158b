// The memory budget: sizes as the option and the environment give them, the
// default from the limits, needs beyond the budget refused with the sizes,
// requests granted in the order they came (a small one does not pass a large
// one that waits), growth and shrinking, and a stop that ends a wait. Where a
// test needs a request to wait, it looks until the budget says one waits,
// never for a time.
#include "base/MemoryBudget.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "base/Error.h"
#include "base/Stop.h"

namespace korvale::base {
namespace {

constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;

void WaitUntilWaiting(const MemoryBudget& budget, std::size_t requests)
{
    while (budget.Waiting() != requests) std::this_thread::yield();
}

TEST(MemoryBudget, SizesAreBytesOrPowersOf1024AndNothingElse)
{
    const struct {
        const char* Text;
        std::optional<std::uint64_t> Bytes;
    } cases[] = {
        {"512M", 512 * MiB}, {"2G", 2 * GiB},         {"2g", 2 * GiB},         {"64KiB", 64 * KiB},
        {"1TB", 1024 * GiB}, {"1500000000", 1500000000}, {"1", 1},             {"0", {}},
        {"", {}},            {"1.5G", {}},             {"G", {}},              {"12X", {}},
        {" 1G", {}},         {"1G ", {}},              {"1GB2", {}},           {"18446744073709551616", {}},
        {"16777216T", {}},   {"16777215T", 16777215 * (1024 * GiB)},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMemorySize(c.Text), c.Bytes) << c.Text;
}

TEST(MemoryBudget, SizesAreSaidInPowersOf1024WithOneDecimal)
{
    const struct {
        std::uint64_t Bytes;
        const char* Text;
    } cases[] = {
        {800, "800 bytes"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {512 * MiB, "512.0 MiB"},
        {9 * GiB / 4, "2.3 GiB"}, {GiB - 1, "1024.0 MiB"}, {3 * 1024 * GiB, "3.0 TiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(MemorySizeText(c.Bytes), c.Text) << c.Bytes;
}

TEST(MemoryBudget, TheDefaultIsTheSmallestLimitLessAReserve)
{
    const struct {
        MemoryLimits Limits;
        std::uint64_t Budget;
    } cases[] = {
        {{16 * GiB, 0, 0}, 12 * GiB},               // a quarter kept back
        {{23 * GiB, 3 * GiB, 0}, 9 * GiB / 4},       // prlimit --as=3G
        {{8 * GiB, 0, GiB}, 512 * MiB},              // RLIMIT_DATA, 512 MiB kept back
        {{8 * GiB, 2 * GiB, GiB}, 512 * MiB},        // the smaller of the two limits
        {{600 * MiB, 0, 0}, 88 * MiB},
        {{256 * MiB, 0, 0}, 64 * MiB},               // never below 64 MiB
        {{0, 0, 0}, 3 * GiB},                        // nothing known: 4 GiB assumed
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultMemoryBudget(c.Limits), c.Budget) << c.Limits.Physical;
    const MemoryLimits here = LimitsOfThisProcess();
    EXPECT_GT(here.Physical, 0u);
}

TEST(MemoryBudget, ANeedBeyondTheWholeBudgetIsRefusedAtOnceWithTheSizes)
{
    MemoryBudget budget(100 * MiB);
    const auto held = budget.Reserve(90 * MiB, "held");
    try {
        budget.Reserve(101 * MiB, "in/big.xml");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Id(), MessageId::MemoryNeedTooLarge);
        EXPECT_EQ(std::string(e.what()), "in/big.xml: needs 101.0 MiB of memory at once, more than the memory budget "
                                         "of 100.0 MiB (--memory or KORVALE_MEMORY sets it)");
    }
    EXPECT_EQ(budget.InUse(), 90 * MiB);
}

TEST(MemoryBudget, RequestsAreGrantedInTheOrderTheyCame)
{
    MemoryBudget budget(100);
    auto first = budget.Reserve(60, "first");
    std::optional<MemoryBudget::Reservation> large;
    std::thread waiter([&] { large = budget.Reserve(50, "large"); });
    WaitUntilWaiting(budget, 1);
    // 10 would fit, but the large request came first.
    EXPECT_FALSE(budget.TryReserve(10));
    MemoryBudget::Reservation empty;
    EXPECT_FALSE(budget.TryReserveMore(empty, 10));
    first.Release();
    waiter.join();
    ASSERT_TRUE(large);
    EXPECT_EQ(large->Bytes(), 50u);
    EXPECT_TRUE(budget.TryReserveMore(empty, 10));
    EXPECT_EQ(budget.InUse(), 60u);
    EXPECT_EQ(budget.HighWater(), 60u);
}

TEST(MemoryBudget, AReservationGrowsWhenThereIsRoomAndShrinks)
{
    MemoryBudget budget(100);
    auto other = budget.Reserve(50, "other");
    auto growing = budget.Reserve(20, "growing");
    std::thread grower([&] { growing.Grow(40, "growing"); });
    WaitUntilWaiting(budget, 1);
    other.ShrinkTo(40);
    grower.join();
    EXPECT_EQ(growing.Bytes(), 60u);
    EXPECT_EQ(budget.InUse(), 100u);
    growing.ShrinkTo(5);
    EXPECT_EQ(budget.InUse(), 45u);
    EXPECT_EQ(budget.HighWater(), 100u);
    EXPECT_THROW(growing.Grow(96, "growing"), Error);  // 101 of 100
    MemoryBudget::Reservation moved = std::move(growing);
    EXPECT_EQ(growing.Bytes(), 0u);
    moved.Release();
    EXPECT_EQ(budget.InUse(), 40u);
}

// A request waiting when the process is asked to stop gives up with Stopped,
// and one behind it that fits is served. (In a child process: the request to
// stop is the process's for good.)
TEST(MemoryBudgetDeathTest, AStopEndsAWaitAndTheNextRequestIsServed)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            MemoryBudget budget(100);
            auto held = budget.Reserve(90, "held");
            bool stopped = false;
            std::thread waiter([&] {
                try {
                    budget.Reserve(50, "waiting");
                } catch (const Error& e) {
                    stopped = e.Id() == MessageId::Stopped;
                }
            });
            WaitUntilWaiting(budget, 1);
            RequestStop(SIGINT);
            waiter.join();
            std::exit(stopped && budget.TryReserve(10) && StopSignal() == SIGINT ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace korvale::base
