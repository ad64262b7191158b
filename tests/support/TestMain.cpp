// Test main of the pure suites. The user's locale is adopted first, so every
// test runs under it: nothing of ours may depend on it.
#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
