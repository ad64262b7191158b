// Which survey wins where two grids of the same ground overlap.
#include <gtest/gtest.h>

#include "dem/Survey.h"

namespace {

using korvale::dem::DemProduct;
using korvale::dem::ProductRank;
using korvale::dem::Supersedes;

TEST(Survey, TheFinerProductThenTheNewerSurveyThenTheLaterPathWins)
{
    struct Case {
        const char* Label;
        DemProduct ProductA;
        const char* DateA;
        // Paths count only once rank and date tie, and the greater byte wins: in/c/x.xml beats
        // in/b/z.zip/x.xml since c follows b, and in/a beats in/B since a is 0x61 and B is 0x42.
        const char* PathA;
        DemProduct ProductB;
        const char* DateB;
        const char* PathB;
    };
    // a wins over b in each case, and b never over a.
    const Case cases[] = {
        {"1A over 5A, though older", DemProduct::Dem1A, "2010-01-01", "a", DemProduct::Dem5A, "2020-01-01", "b"},
        {"5B over 5C", DemProduct::Dem5B, "", "a", DemProduct::Dem5C, "2020-01-01", "b"},
        {"10B over a sheet", DemProduct::Dem10B, "", "a", DemProduct::Mem50, "2001", "b"},
        {"the newer survey", DemProduct::Dem5A, "2020-04-01", "a", DemProduct::Dem5A, "2016-10-01", "b"},
        {"a date over none", DemProduct::Dem5A, "1990-01-01", "a", DemProduct::Dem5A, "", "b"},
        {"one date: the later path", DemProduct::Dem5A, "2020-04-01", "in/c/x.xml", DemProduct::Dem5A, "2020-04-01",
         "in/b/z.zip/x.xml"},
        {"paths byte by byte", DemProduct::Dem5A, "", "in/a", DemProduct::Dem5A, "", "in/B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        const korvale::dem::SurveyKey a{ProductRank(c.ProductA), c.DateA, c.PathA};
        const korvale::dem::SurveyKey b{ProductRank(c.ProductB), c.DateB, c.PathB};
        EXPECT_TRUE(Supersedes(a, b));
        // The reverse must fail too: if both calls returned true, the survey kept would depend on
        // the order in which the grids are met.
        EXPECT_FALSE(Supersedes(b, a));
    }
    // A key does not supersede its equal, which keeps the relation strict, as a comparison for
    // sorting has to be.
    const korvale::dem::SurveyKey same{ProductRank(DemProduct::Dem5A), "2016-10-01", "p"};
    EXPECT_FALSE(Supersedes(same, same));
}

TEST(Survey, ProductsRankFinestFirst)
{
    const DemProduct order[] = {DemProduct::Dem1A,  DemProduct::Dem5A,  DemProduct::Dem5B, DemProduct::Dem5C,
                                DemProduct::Dem10A, DemProduct::Dem10B, DemProduct::Mem50};
    // Ranks run from 0 for Dem1A to 6 for Mem50, so the lower rank wins. A new product needs its
    // place in the list and the 7 raised.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ProductRank(order[i]), i);
}

}  // namespace
