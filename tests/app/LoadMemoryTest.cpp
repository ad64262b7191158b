// The viewer's loads and the memory budget: loads started at once each wait
// for their whole share (the windows answering, the tab saying it waits) and
// are admitted in the order they started, so the budget is never exceeded; a
// block that alone would not fit, or not beside the blocks loaded, is refused
// in Japanese and leaves no tab. The loads are held at their reads where a
// test needs them under way (app/WorkHold.h).
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/FileInfo.h"
#include "app/WorkHold.h"
#include "base/MemoryBudget.h"
#include "block/GridLoad.h"
#include "block/MemoryNeed.h"
#include "support/DemPeers.h"

namespace {

using korvale::base::MemoryBudget;
using korvale::test::AppTest;
using korvale::test::Demgen;
using korvale::test::WaitUntil;
using korvale::test::WindowAnswers;

class LoadMemoryTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        m_total = Budget().Total();
        // Six 5 m tiles in one zip: six catalogue entries of one size.
        Demgen(Work(), {"zip", "--product", "DEM5A", "--code", "523874", "--tiles", "00,01,02,03,04,05", "--sea", "0",
                        "-o", "."});
        StartApp();
        Search();
        ASSERT_EQ(FFileInfo->ListViewFI->topLevelItemCount(), 6);
        // What each load reserves, as a load measures it.
        auto store = std::make_unique<korvale::block::MeshStore>();
        korvale::block::GridLoad load(*store, 0, {Work() / "FG-GML-5238-74-DEM5A.zip", {"FG-GML-5238-74-00-DEM5A-20161001.xml"}});
        m_need = load.MemoryNeed();
        ASSERT_EQ(Budget().InUse(), 0u);
    }
    void TearDown() override
    {
        AppTest::TearDown();
        Budget().SetTotal(m_total);
    }
    static MemoryBudget& Budget() { return korvale::base::ProcessMemoryBudget(); }
    std::uint64_t StoreBytes() const
    {
        std::uint64_t bytes = 0;
        for (int slot = 0; slot <= FFileInfo->Store().LastTab; ++slot)
            bytes += korvale::block::StoreBytesOfSlot(FFileInfo->Store(), slot);
        return bytes;
    }

    std::uint64_t m_total = 0;
    std::uint64_t m_need = 0;
};

// Loads ran at once whatever they needed: six bomb tiles reached 15.7 GB in
// 1.5 s. Now three fit the budget at a time; the others wait, saying so, and
// go on as memory comes back.
TEST_F(LoadMemoryTest, SixLoadsStartedAtOnceWaitTheirTurnWithinTheBudget)
{
    Budget().SetTotal(3 * m_need + m_need / 2);
    Budget().ResetHighWater();
    {
        korvale::app::WorkHold hold(korvale::app::HoldPlace::FileRead);
        for (int row = 0; row < 6; ++row) DoubleClickEntry(row);
        ASSERT_TRUE(WaitUntil([&] { return hold.Held() == 3 && FFileInfo->LoadsWaiting() == 3; }));
        EXPECT_TRUE(WindowAnswers(FFileInfo));
        EXPECT_EQ(FFileInfo->LoadsWaiting(), 3);
        EXPECT_EQ(Budget().InUse(), 3 * m_need);
        for (int slot = 0; slot < 6; ++slot) {
            const QLabel* notice = FFileInfo->Notices[static_cast<std::size_t>(slot)];
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(!notice->isHidden(), slot >= 3) << slot;  // shown on its tab
            if (slot < 3) continue;
            EXPECT_TRUE(notice->text().startsWith(QStringLiteral("メモリの空きを待っています"))) << notice->text().toStdString();
            EXPECT_EQ(notice->accessibleDescription(), notice->text());
        }
    }
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->LoadsRunning() == 0; }));
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    EXPECT_EQ(FFileInfo->PageControlBox->count(), 6);
    for (int slot = 0; slot < 6; ++slot) {
        EXPECT_GT(FFileInfo->Store().PointCounts[static_cast<std::size_t>(slot)], 0);
        EXPECT_TRUE(FFileInfo->Notices[static_cast<std::size_t>(slot)]->isHidden());
    }
    EXPECT_LE(Budget().HighWater(), Budget().Total());
    // What stays reserved is the store's blocks, and they fit.
    EXPECT_EQ(Budget().InUse(), StoreBytes());
    EXPECT_LE(StoreBytes(), Budget().Total());
}

TEST_F(LoadMemoryTest, ABlockThatAloneWouldNotFitIsRefusedInJapanese)
{
    Budget().SetTotal(m_need - 1);
    DoubleClickEntry(0);
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->LoadsRunning() == 0 && FFileInfo->PageControlBox->count() == 0; }));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    const QString text = m_boxes.Boxes().front().Text;
    EXPECT_TRUE(text.contains(QStringLiteral("FG-GML-5238-74-00-DEM5A-20161001.xml"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("のメモリが必要で、メモリの予算"))) << text.toStdString();
    EXPECT_EQ(FFileInfo->Store().PointCounts[0], 0);
    EXPECT_EQ(Budget().InUse(), 0u);
}

// The blocks loaded keep their memory; a load that can fit only once they
// give it back would wait for ever, and is refused instead.
TEST_F(LoadMemoryTest, ALoadThatCannotFitBesideTheBlocksLoadedIsRefused)
{
    Budget().SetTotal(m_need);
    LoadEntry(0);
    ASSERT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Texts().toStdString();
    const std::uint64_t kept = StoreBytes();
    EXPECT_EQ(Budget().InUse(), kept);
    DoubleClickEntry(1);
    ASSERT_TRUE(WaitUntil([] { return FFileInfo->LoadsRunning() == 0 && FFileInfo->PageControlBox->count() == 1; }));
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_TRUE(m_boxes.Boxes().front().Text.contains(QStringLiteral("を読み込み済みのブロックが使っています")))
        << m_boxes.Texts().toStdString();
    EXPECT_EQ(Budget().InUse(), kept);
}

}  // namespace
